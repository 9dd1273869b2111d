/*
 * Joins a Qt line edit and a cancel button in one bar and turns their signals into delegate calls.
 * The delegate is looked up at each event, so it can be set or cleared at any time, and without
 * one the events have no effect. layoutSubviews shares the width between the two and has to run
 * again when the button is shown or hidden.
 */
#include "UISearchBar.h"

#include "Bundle.h"
#include "UIButton.h"

#include <QLineEdit>
#include <QPainter>

UISearchBar::UISearchBar(const QRectF &frame)
    : UIView(frame.isNull() ? QRectF(0, 0, 320, 44) : frame)
    , m_edit(new QLineEdit(this))
    , m_cancel(new UIButton(QRectF(), UIButton::Type::System))
{
    setBackgroundColor(UIColorRGB(201, 201, 206));
    m_edit->setFont(UIFont::systemFontOfSize(14));
    m_edit->setClearButtonEnabled(true);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: none; border-radius: 5px; padding: 0 6px; }"));
    // textChanged also fires when setText changes the text, so the delegate hears of changes made
    // in code as well as typing.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_delegate)
            m_delegate->searchBarTextDidChange(this, text);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_delegate)
            m_delegate->searchBarSearchButtonClicked(this);
    });
    m_cancel->setTitle(Bundle::localizedString(QStringLiteral("Cancel")));
    m_cancel->setTitleFont(UIFont::systemFontOfSize(15));
    // The button only tells the delegate: the text, the focus and the button itself stay as they
    // are until the delegate changes them.
    m_cancel->addTarget([this](UIControl *) {
        if (m_delegate)
            m_delegate->searchBarCancelButtonClicked(this);
    }, UIControlEventTouchUpInside);
    addSubview(m_cancel);
    m_cancel->setHidden(true);
    layoutSubviews();
}

QString UISearchBar::text() const { return m_edit->text(); }
void UISearchBar::setText(const QString &text) { m_edit->setText(text); }
QString UISearchBar::placeholder() const { return m_edit->placeholderText(); }
void UISearchBar::setPlaceholder(const QString &placeholder) { m_edit->setPlaceholderText(placeholder); }

void UISearchBar::setShowsCancelButton(bool shows)
{
    m_showsCancel = shows;
    m_cancel->setHidden(!shows);
    layoutSubviews();
}

void UISearchBar::setTintColor(const QColor &color)
{
    m_cancel->setTitleColor(color);
}

bool UISearchBar::becomeFirstResponder()
{
    // The focus goes to the line edit, not the bar, which is why isFirstResponder asks the edit.
    m_edit->setFocus();
    return true;
}

bool UISearchBar::resignFirstResponder()
{
    m_edit->clearFocus();
    return true;
}

bool UISearchBar::isFirstResponder() const { return m_edit->hasFocus(); }

void UISearchBar::layoutSubviews()
{
    // In a bar 320 by 44 the edit stands at (8, 8) and is 304 wide. With the cancel button it is
    // 240 wide and ends at 248, and the button spans 252 to 316.
    const double cancelWidth = m_showsCancel ? 64 : 0;
    const double h = frame().height();
    m_edit->setGeometry(QRectF(8, (h - 28) / 2, frame().width() - 16 - cancelWidth, 28).toRect());
    m_cancel->setFrame(QRectF(frame().width() - cancelWidth - 4, 0, cancelWidth, h));
}

void UISearchBar::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
}
