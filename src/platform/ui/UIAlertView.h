#pragma once

#include "UIView.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <vector>

class UIAlertView;
class UIButton;
class UILabel;

class UIAlertViewDelegate
{
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(UIAlertView *, int) {}
    virtual void didDismissWithButtonIndex(UIAlertView *, int) {}
};

// A modal message over the key window: a title, a message, an optional content view and
// buttons. A button tells the delegate its index (cancel first, then the others in order)
// or runs its own block, then the alert goes away and deletes itself. A content view widens
// the box to its own width; the window's size bounds both.
class UIAlertView : public UIView
{
    Q_OBJECT
public:
    UIAlertView(const QString &title, const QString &message, UIAlertViewDelegate *delegate = nullptr,
                const QString &cancelButtonTitle = QString(), const QStringList &otherButtonTitles = {});

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    int addButtonWithTitle(const QString &title);
    // A button that runs a block instead of telling the delegate.
    int addButton(const QString &title, std::function<void()> action);
    void setContentView(UIView *view);
    UIView *contentView() const { return m_contentView; }
    void setDelegate(UIAlertViewDelegate *delegate) { m_delegate = delegate; }

    int numberOfButtons() const { return int(m_buttons.size()); }
    QString buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    bool isVisible() const { return m_visible; }
    UIButton *buttonAtIndex(int index) const;

    void show();
    void dismissWithClickedButtonIndex(int index, bool animated);
    // What a press on button `index` does.
    void pressButton(int index);

    // The alerts showing now, oldest first.
    static QList<UIAlertView *> visibleAlerts();

    void layoutSubviews() override;

private:
    struct Button
    {
        QString title;
        std::function<void()> action;
        UIButton *view = nullptr;
    };
    int add(const QString &title, std::function<void()> action);
    double contentHeightAt(double width) const;

    QString m_title;
    QString m_message;
    UIAlertViewDelegate *m_delegate;
    std::vector<Button> m_buttons;
    int m_cancelIndex = -1;
    UIView *m_box;
    UILabel *m_titleLabel;
    UILabel *m_messageLabel;
    UIView *m_contentView = nullptr;
    QSizeF m_contentSize; // what the content view asked for; the window may give it less
    bool m_visible = false;
};
