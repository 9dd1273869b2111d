#pragma once

#include "UIKitTypes.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <memory>

class UIView;

// An item of a navigation bar or toolbar: a custom view, a system item (Done, Edit, ...) or a
// title in the plain or done style. The bar makes the item's view when it shows it.
class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem>
{
public:
    enum class SystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Refresh };
    enum class Style { Plain, Bordered, Done };
    using Action = std::function<void(UIBarButtonItem *)>;

    static std::shared_ptr<UIBarButtonItem> withCustomView(UIView *view);
    static std::shared_ptr<UIBarButtonItem> withSystemItem(SystemItem item, Action action = {});
    static std::shared_ptr<UIBarButtonItem> withTitle(const QString &title, Style style, Action action = {});
    // The button of an editable list: "Edit" outside edit mode, "Done" in it, saying what a tap
    // does next.
    static std::shared_ptr<UIBarButtonItem> forEditing(bool editing, Action action);
    ~UIBarButtonItem();

    UIView *customView() const { return m_customView; }
    std::optional<SystemItem> systemItem() const { return m_systemItem; }
    QString title() const;
    Style style() const { return m_style; }
    void setTitle(const QString &title) { m_title = title; }
    void setStyle(Style style) { m_style = style; }
    void setAction(Action action) { m_action = std::move(action); }
    void setTintColor(const QColor &color) { m_tint = color; }
    QColor tintColor() const { return m_tint; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    double width() const { return m_width; }
    void setWidth(double width) { m_width = width; }
    // Sends the action, as a tap on the item does.
    void trigger();

    // The view a bar shows for the item (the custom view, or a button made once).
    UIView *viewForBar(const QColor &barTint);

private:
    UIBarButtonItem() = default;
    QPointer<UIView> m_customView;
    QPointer<UIView> m_madeView;
    std::optional<SystemItem> m_systemItem;
    QString m_title;
    Style m_style = Style::Plain;
    Action m_action;
    QColor m_tint;
    bool m_enabled = true;
    double m_width = 0;
};
