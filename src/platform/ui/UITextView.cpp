#include "UITextView.h"

#include <QPlainTextEdit>

#include <cmath>

UITextView::UITextView(const QRectF &frame)
    : UIView(frame)
    , m_edit(new QPlainTextEdit(this))
{
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setFont(UIFont::systemFontOfSize(12));
    UIView::setBackgroundColor(Qt::white);
    setBackgroundColor(Qt::white);
    layoutSubviews();
}

QString UITextView::text() const { return m_edit->toPlainText(); }
void UITextView::setText(const QString &text) { m_edit->setPlainText(text); }
void UITextView::setFont(const QFont &font) { m_edit->setFont(font); }

void UITextView::setTextColor(const QColor &color)
{
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, color);
    m_edit->setPalette(palette);
}

void UITextView::setEditable(bool editable)
{
    m_editable = editable;
    m_edit->setReadOnly(!editable);
}

void UITextView::setScrollEnabled(bool enabled)
{
    const auto policy = enabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_edit->setVerticalScrollBarPolicy(policy);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void UITextView::setBackgroundColor(const QColor &color)
{
    UIView::setBackgroundColor(color);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, color.isValid() ? color : QColor(Qt::transparent));
    m_edit->setPalette(palette);
}

bool UITextView::resignFirstResponder()
{
    m_edit->clearFocus();
    return true;
}

QSizeF UITextView::sizeThatFits(const QSizeF &size) const
{
    const double width = size.width() > 0 ? size.width() : frame().width();
    const double margin = m_edit->document()->documentMargin();
    const QSizeF text = UIFont::sizeOfText(this->text(), m_edit->font(), qMax(1.0, width - 2 * margin), 0);
    return QSizeF(width, std::ceil(text.height() + 2 * margin));
}

void UITextView::layoutSubviews()
{
    m_edit->setGeometry(rect());
}
