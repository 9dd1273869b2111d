/*
 * Builds bar items and the views that stand for them. The factories hand out shared pointers,
 * which trigger and viewForBar rely on to keep an item alive or refer to it weakly. A tap on a
 * made button goes through its weak reference to trigger and on to the action.
 */
#include "UIBarButtonItem.h"

#include "Bundle.h"
#include "UIButton.h"

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withCustomView(UIView *view)
{
    // The constructor is private, so make_shared cannot be used here.
    auto item = std::shared_ptr<UIBarButtonItem>(new UIBarButtonItem);
    // The item takes the view over: its destructor deletes it, so one view must not be given to
    // two items.
    item->m_customView = view;
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withSystemItem(SystemItem systemItem, Action action)
{
    auto item = std::shared_ptr<UIBarButtonItem>(new UIBarButtonItem);
    item->m_systemItem = systemItem;
    item->m_style = systemItem == SystemItem::Done ? Style::Done : Style::Plain;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::forEditing(bool editing, Action action)
{
    return withSystemItem(editing ? SystemItem::Done : SystemItem::Edit, std::move(action));
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::withTitle(const QString &title, Style style, Action action)
{
    auto item = std::shared_ptr<UIBarButtonItem>(new UIBarButtonItem);
    item->m_title = title;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

UIBarButtonItem::~UIBarButtonItem()
{
    // Its view, custom or made, goes with the item; a bar only shows it.
    for (UIView *view : {m_customView.data(), m_madeView.data()}) {
        // The pointers are null if a view was destroyed earlier. Deletion is deferred because the
        // item can die inside its own button's click, while that button is still handling the
        // event.
        if (view) {
            view->removeFromSuperview();
            view->deleteLater();
        }
    }
}

QString UIBarButtonItem::title() const
{
    // For a system item the fixed title wins over one given to setTitle.
    if (!m_systemItem)
        return m_title;
    switch (*m_systemItem) {
    case SystemItem::Done: return Bundle::localizedString(QStringLiteral("Done"));
    case SystemItem::Cancel: return Bundle::localizedString(QStringLiteral("Cancel"));
    case SystemItem::Edit: return Bundle::localizedString(QStringLiteral("Edit"));
    case SystemItem::Save: return Bundle::localizedString(QStringLiteral("Save"));
    case SystemItem::Add: return QStringLiteral("+");
    case SystemItem::Refresh: return QStringLiteral("\u21bb");
    case SystemItem::FlexibleSpace:
    case SystemItem::FixedSpace: return {};
    }
    return {};
}

void UIBarButtonItem::trigger()
{
    if (!m_enabled || !m_action)
        return;
    auto keep = shared_from_this(); // the action may drop the last other reference
    // The action runs from a copy, so it may call setAction without destroying the function being
    // executed.
    const Action action = m_action;
    action(this);
}

UIView *UIBarButtonItem::viewForBar(const QColor &barTint)
{
    if (m_customView)
        return m_customView;
    // Spaces have no view; the caller must handle null.
    if (m_systemItem == SystemItem::FlexibleSpace || m_systemItem == SystemItem::FixedSpace)
        return nullptr;
    if (!m_madeView) {
        auto *button = new UIButton(QRectF(), UIButton::Type::System);
        const bool bold = m_style == Style::Done;
        button->setTitleFont(bold ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
        button->setTitle(title());
        // A strong reference in the button would keep the item alive, and its destructor would
        // never delete the button. A raw pointer could dangle, as the button outlives the item
        // until its deferred deletion.
        std::weak_ptr<UIBarButtonItem> weak = weak_from_this();
        button->addTarget([weak](UIControl *) {
            if (auto item = weak.lock())
                item->trigger();
        }, UIControlEventTouchUpInside);
        m_madeView = button;
    }
    auto *button = static_cast<UIButton *>(m_madeView.data());
    // Refreshed on each call, so a changed title, tint or width shows the next time the bar asks.
    button->setTitle(title());
    button->setTitleColor(m_tint.isValid() ? m_tint : barTint);
    const QSizeF fit = button->sizeThatFits({});
    // The set width is a minimum: 60 with a fit of 40 gives 60, and the default 0 leaves the fit.
    button->setFrame(QRectF(0, 0, qMax(m_width, fit.width()), 44));
    return button;
}
