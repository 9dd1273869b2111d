#include "UITextView.h"

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextDocument>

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
    // The same text laid out by a document of its own at that width, with the view's margins.
    QTextDocument laidOut;
    laidOut.setDefaultFont(m_edit->font());
    laidOut.setDocumentMargin(m_edit->document()->documentMargin());
    laidOut.setPlainText(text());
    laidOut.setTextWidth(width - 2 * m_edit->frameWidth());
    // Half a line to spare: the view places its lines a little lower than the document does,
    // and a last line it took as cut would bring a scroll bar for nothing.
    const double spare = QFontMetricsF(m_edit->font()).lineSpacing() / 2;
    return QSizeF(width, std::ceil(laidOut.size().height() + spare + 2 * m_edit->frameWidth()));
}

void UITextView::layoutSubviews()
{
    m_edit->setGeometry(rect());
}
