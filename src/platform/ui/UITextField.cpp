/*
 * Fills the view with a QLineEdit and passes text, font, colour and alignment straight to it, so
 * the text lives in one place only. Typing comes back out as a control event, while the return key
 * and the focus methods speak to the delegate if one is set. Background, border and corners are
 * left to the view behind the line edit.
 */
#include "UITextField.h"

#include <QLineEdit>

UITextField::UITextField(const QRectF &frame)
    : UIControl(frame)
    , m_edit(new QLineEdit(this))
{
    m_edit->setFrame(false);
    m_edit->setFont(UIFont::systemFontOfSize(15));
    // The line edit has to be see-through, or it would hide the background and border painted by
    // the view.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; padding: 0 6px; }"));
    // textEdited reports only the user's own edits, so setText from code does not send the event.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { sendActionsForControlEvents(UIControlEventEditingChanged); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        // The answer only matters to the platform's keyboard; the delegate does the work.
        if (m_delegate)
            m_delegate->textFieldShouldReturn(this);
    });
    layoutSubviews();
}

QString UITextField::text() const { return m_edit->text(); }
void UITextField::setText(const QString &text) { m_edit->setText(text); }
QString UITextField::placeholder() const { return m_edit->placeholderText(); }
void UITextField::setPlaceholder(const QString &placeholder) { m_edit->setPlaceholderText(placeholder); }
void UITextField::setFont(const QFont &font) { m_edit->setFont(font); }

void UITextField::setTextColor(const QColor &color)
{
    // Changing a copy of the present palette keeps its other colours.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, color);
    m_edit->setPalette(palette);
}

void UITextField::setTextAlignment(NSTextAlignment alignment)
{
    m_edit->setAlignment(alignment == NSTextAlignment::Center ? Qt::AlignCenter
                         : alignment == NSTextAlignment::Right ? (Qt::AlignRight | Qt::AlignVCenter)
                                                                : (Qt::AlignLeft | Qt::AlignVCenter));
}

void UITextField::setBorderStyle(BorderStyle style)
{
    // None removes the border but leaves the background colour alone; the other styles also turn
    // it white.
    if (style == BorderStyle::None) {
        setBorder(0, QColor());
        setCornerRadius(0);
        return;
    }
    setBackgroundColor(Qt::white);
    setBorder(1, QColor(200, 200, 200));
    setCornerRadius(style == BorderStyle::RoundedRect ? 5 : 0);
}

void UITextField::setSecureTextEntry(bool secure)
{
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

bool UITextField::becomeFirstResponder()
{
    m_edit->setFocus();
    // The delegate hears of it on each call, even if the field already had the focus.
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(this);
    return true;
}

bool UITextField::resignFirstResponder()
{
    // Read before the focus is cleared, since afterwards it would be false and the delegate would
    // never hear of the end.
    const bool had = m_edit->hasFocus();
    m_edit->clearFocus();
    if (had && m_delegate)
        m_delegate->textFieldDidEndEditing(this);
    return true;
}

bool UITextField::isFirstResponder() const { return m_edit->hasFocus(); }

void UITextField::layoutSubviews()
{
    m_edit->setGeometry(rect());
}
