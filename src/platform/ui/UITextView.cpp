#include "UITextView.h"

#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

namespace {
// The bar as the phone draws it: a dark handle on a clear track, so what moves is what stands
// out (a light handle on a darker groove reads as the groove's gap moving against the text).
const char *const kScrollBarStyle = "QScrollBar:vertical { background: transparent; width: 7px; margin: 2px 1px; }"
                                    "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 110); border-radius: 2px; min-height: 24px; }"
                                    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";
} // namespace

UITextView::UITextView(const QRectF &frame)
    : UIView(frame)
    , m_edit(new QTextEdit(this))
{
    // Laid out as a document measured in pixels, as sizeThatFits measures it (a plain-text
    // editor places its lines by its own rules and scrolls by whole lines).
    m_edit->setAcceptRichText(false);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollBarStyle));
    m_edit->setFont(UIFont::systemFontOfSize(12));
    UIView::setBackgroundColor(Qt::white);
    setBackgroundColor(Qt::white);
    // Typed text too may outgrow the view, or fit again.
    connect(m_edit, &QTextEdit::textChanged, this, &UITextView::showScrollBarOnlyWhenNeeded);
    layoutSubviews();
}

QString UITextView::text() const { return m_edit->toPlainText(); }

void UITextView::setText(const QString &text)
{
    m_edit->setPlainText(text); // the text's change decides on the scroll bar
}

void UITextView::setFont(const QFont &font)
{
    m_edit->setFont(font);
    showScrollBarOnlyWhenNeeded();
}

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
    m_scrollEnabled = enabled;
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    showScrollBarOnlyWhenNeeded();
}

void UITextView::showScrollBarOnlyWhenNeeded()
{
    const bool needed = m_scrollEnabled && sizeThatFits(QSizeF(width(), 0)).height() > height();
    m_edit->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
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
    // The same text laid out by a document of its own at the width the view gives its document.
    QTextDocument laidOut;
    laidOut.setDefaultFont(m_edit->document()->defaultFont());
    laidOut.setDocumentMargin(m_edit->document()->documentMargin());
    laidOut.setPlainText(text());
    laidOut.setTextWidth(width - 2 * m_edit->frameWidth());
    return QSizeF(width, std::ceil(laidOut.size().height() + 2 * m_edit->frameWidth()));
}

void UITextView::layoutSubviews()
{
    showScrollBarOnlyWhenNeeded();
    m_edit->setGeometry(rect());
}
