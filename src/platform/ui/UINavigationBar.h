#pragma once

#include "UIView.h"

#include <QPointer>

#include <functional>
#include <memory>

class UIBarButtonItem;
class UIImage;
class UILabel;

// What a view controller shows in its navigation bar. The title view belongs to the item: a bar
// only shows it, so the item can show in the next bar when its screen is wrapped anew.
class UINavigationItem
{
public:
    UINavigationItem() = default;
    UINavigationItem(const UINavigationItem &) = delete;
    UINavigationItem &operator=(const UINavigationItem &) = delete;
    ~UINavigationItem();

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; changed(); }
    UIView *titleView() const { return m_titleView; }
    void setTitleView(UIView *view) { m_titleView = view; changed(); }
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { m_left = std::move(item); changed(); }
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { m_right = std::move(item); changed(); }
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides) { m_hidesBackButton = hides; changed(); }

    // The bar showing this item refreshes through this.
    std::function<void()> onChange;

private:
    void changed() { if (onChange) onChange(); }
    QString m_title;
    QPointer<UIView> m_titleView;
    std::shared_ptr<UIBarButtonItem> m_left;
    std::shared_ptr<UIBarButtonItem> m_right;
    bool m_hidesBackButton = false;
};

// The bar across the top of a navigation controller: a row with the left item (or a back
// button), the title (or title view) and the right item, under the status-bar strip. In
// portrait (and always on tablets) 64 points: the 20-point strip over a 44-point row. A phone
// in landscape shows no status bar and a lower row: 32 points, 44 on the largest phone.
class UINavigationBar : public UIView
{
    Q_OBJECT
public:
    static constexpr double kHeight = 64;
    static constexpr double kStatusBarHeight = 20;
    static double heightInOrientation(UIInterfaceOrientation orientation);

    explicit UINavigationBar(const QRectF &frame = QRectF());
    ~UINavigationBar() override;

    // The look every bar made from now on starts with (the appearance proxy): colours left
    // invalid keep the bar's own defaults. Main thread only.
    struct Appearance
    {
        QColor barTintColor;
        QColor tintColor;
        QColor titleColor;
    };
    static Appearance &appearance();

    void setBarTintColor(const QColor &color);
    void setTintColor(const QColor &color) { m_tint = color; refresh(); }
    QColor tintColor() const { return m_tint; }
    void setTitleColor(const QColor &color) { m_titleColor = color; refresh(); }
    void setBackgroundImage(const UIImage &image);
    void setTranslucent(bool translucent) { m_translucent = translucent; setBarTintColor(m_barTint); }

    // Shows an item; with a back action a back button stands on the left when the item has
    // no left item of its own.
    void showItem(UINavigationItem *item, const QString &backTitle, std::function<void()> backAction);
    UILabel *titleLabel() const { return m_titleLabel; }
    UIView *backButton() const { return m_backButton; }
    void refresh();
    void layoutSubviews() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void layOutBackButton(double rightButtonsWidth);

    UINavigationItem *m_item = nullptr;
    QString m_backTitle;
    std::function<void()> m_backAction;
    UILabel *m_titleLabel;
    UIView *m_backButton = nullptr;
    QList<QPointer<UIView>> m_shown;
    QColor m_barTint = QColor(248, 248, 248);
    QColor m_tint = UIColorRGB(0, 122, 255);
    QColor m_titleColor = Qt::black;
    bool m_translucent = true;
    QImage m_backgroundImage;
};

// A bar of items laid out from the left; flexible spaces share the room left over.
class UIToolbar : public UIView
{
    Q_OBJECT
public:
    explicit UIToolbar(const QRectF &frame = QRectF());
    ~UIToolbar() override;
    void setItems(const QList<std::shared_ptr<UIBarButtonItem>> &items);
    QList<std::shared_ptr<UIBarButtonItem>> items() const { return m_items; }
    void setBarTintColor(const QColor &color) { setBackgroundColor(color); }
    void setTintColor(const QColor &color) { m_tint = color; layoutSubviews(); }
    QColor tintColor() const { return m_tint; }
    void setBackgroundImage(const UIImage &image);
    void layoutSubviews() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<std::shared_ptr<UIBarButtonItem>> m_items;
    QColor m_tint = UIColorRGB(0, 122, 255);
    QImage m_backgroundImage;
};
