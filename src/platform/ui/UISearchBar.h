/*
 * Declares the search bar and its delegate, whose empty default methods let a screen override just
 * the calls it needs.
 */
#pragma once

#include "UIView.h"

class QLineEdit;
class UIButton;
class UISearchBar;

class UISearchBarDelegate
{
public:
    virtual ~UISearchBarDelegate() = default;
    virtual void searchBarTextDidChange(UISearchBar *, const QString &) {}
    virtual void searchBarSearchButtonClicked(UISearchBar *) {}
    virtual void searchBarCancelButtonClicked(UISearchBar *) {}
};

// A search field with an optional cancel button. Typing sends text-did-change, Return sends
// search, the cancel button sends cancel.
class UISearchBar : public UIView
{
    Q_OBJECT
public:
    explicit UISearchBar(const QRectF &frame = QRectF());

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows);
    // The bar keeps a plain pointer and doesn't own the delegate, so a delegate that goes away
    // first must be cleared with null.
    void setDelegate(UISearchBarDelegate *delegate) { m_delegate = delegate; }
    void setTintColor(const QColor &color);
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;

    // Gives direct access to the inner widgets; a frame set on them from outside lasts until the
    // next layoutSubviews.
    QLineEdit *lineEdit() const { return m_edit; }
    UIButton *cancelButton() const { return m_cancel; }

    void layoutSubviews() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Created with the bar as its Qt parent, which deletes it.
    QLineEdit *m_edit;
    UIButton *m_cancel;
    // Decides both whether the button shows and how much width the edit gives up.
    bool m_showsCancel = false;
    UISearchBarDelegate *m_delegate = nullptr;
};
