/*
 * Wraps, shrinks, cuts and paints the text of a label. fontUsedForDrawing picks the size,
 * shownLines breaks the text up in that font, and paintEvent draws those lines in the same font,
 * so what was measured is what appears. sizeThatFits shares the wrapping but measures at the full
 * font size. Nothing derived is stored: the setters only ask for a repaint, and each paint works
 * from the current text and frame.
 */
#include "UILabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

UILabel::UILabel(const QRectF &frame)
    : UIView(frame)
    , m_font(UIFont::systemFontOfSize(17))
{
    setUserInteractionEnabled(false);
}

void UILabel::setText(const QString &text)
{
    m_text = text;
    update();
}

void UILabel::setFont(const QFont &font)
{
    m_font = font;
    update();
}

void UILabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void UILabel::setTextAlignment(NSTextAlignment alignment)
{
    m_alignment = alignment;
    update();
}

void UILabel::setNumberOfLines(int lines)
{
    // 0 means no limit, and negative counts are taken as 0.
    m_lines = qMax(0, lines);
    update();
}

QFont UILabel::fontUsedForDrawing() const
{
    // Only a one-line text shrinks; wrapped text keeps its font.
    if (!m_shrink || m_lines != 1 || m_text.isEmpty())
        return m_font;
    const double width = frame().width();
    // The font needs a pixel size, as the UIFont makers give it: pixelSize() is -1 for a font set
    // in points.
    const double full = m_font.pixelSize();
    // A scale of 0 or less counts as one half, so a 17-pixel font goes down to 8.5, drawn as 9. If
    // even that is too wide, shownLines cuts the text.
    const double smallest = qMax(1.0, full * (m_minimumScale > 0 ? m_minimumScale : 0.5));
    QFont font = m_font;
    for (double size = full; size >= smallest; size -= 0.5) {
        font.setPixelSize(qMax(1, qRound(size)));
        if (QFontMetricsF(font).horizontalAdvance(m_text) <= width)
            return font;
    }
    font.setPixelSize(qMax(1, qRound(smallest)));
    return font;
}

namespace {

struct WrappedLine
{
    QString text;
    QString rest; // this line and all that follows it, in one line
};

// The text broken into lines of `width`: at its line ends, then between words, and inside a
// word only where the word alone is wider than the line.
QList<WrappedLine> wrapText(const QString &text, const QFont &font, double width)
{
    QList<WrappedLine> lines;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs[p];
        // The later paragraphs, joined by spaces, let a cut last line run on past its line break.
        const QString following = paragraphs.mid(p + 1).join(QLatin1Char(' '));
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // An empty paragraph still gives one empty line, so blank lines keep their height.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The line has no text range until its width is set, so this comes before textStart
            // and textLength are read.
            line.setLineWidth(width);
            const QString rest = paragraph.mid(line.textStart());
            // Trimming drops the space left at a break, which would otherwise widen the line and
            // push centred text off the middle.
            lines.append({paragraph.mid(line.textStart(), line.textLength()).trimmed(),
                          following.isEmpty() ? rest : rest + QLatin1Char(' ') + following});
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

QSizeF UILabel::sizeThatFits(const QSizeF &size) const
{
    // Without wrapping the frame plays no part: the answer is the unshrunk size.
    if (m_lines == 1 || size.width() <= 0)
        return UIFont::sizeOfText(m_text, m_font, 0, m_lines);
    const QFontMetricsF metrics(m_font);
    QList<WrappedLine> lines = wrapText(m_text, m_font, size.width());
    if (m_lines > 0 && lines.size() > m_lines)
        lines.resize(m_lines);
    double widest = 0;
    for (const WrappedLine &line : lines)
        widest = qMax(widest, metrics.horizontalAdvance(line.text));
    // Uses lineSpacing, as paintEvent does, so a wrapped label given this height holds its whole
    // block of lines.
    return {widest, metrics.lineSpacing() * lines.size()};
}

QStringList UILabel::shownLines() const
{
    if (m_text.isEmpty())
        return {};
    const QFont font = fontUsedForDrawing();
    const QFontMetricsF metrics(font);
    const double width = frame().width();
    if (m_lines == 1)
        return {metrics.elidedText(m_text.section(QLatin1Char('\n'), 0, 0), Qt::ElideRight, width)};
    const QList<WrappedLine> wrapped = wrapText(m_text, font, width);
    QStringList lines;
    for (const WrappedLine &line : wrapped)
        lines << line.text;
    if (m_lines > 0 && lines.size() > m_lines) {
        // The last line allowed ends in an ellipsis: the text goes on.
        lines.resize(m_lines);
        // The ellipsis is added before cutting, so it shows even when the rest would fit:
        // "a\nb\nc" in two lines ends in "b c…" if there is room. A longer rest is cut at the
        // width and gets its ellipsis there.
        lines.last() = metrics.elidedText(wrapped[m_lines - 1].rest + QChar(0x2026), Qt::ElideRight, width);
    }
    return lines;
}

void UILabel::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    const QStringList lines = shownLines();
    if (lines.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = fontUsedForDrawing();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const Qt::Alignment horizontal = m_alignment == NSTextAlignment::Center ? Qt::AlignHCenter
                                     : m_alignment == NSTextAlignment::Right ? Qt::AlignRight
                                                                              : Qt::AlignLeft;
    // The block of lines is centred vertically, as the platform's labels are.
    const double lineHeight = metrics.lineSpacing();
    // y is negative when the block is taller than the label: 40 points of lines in a height of 30
    // start at -5, losing as much at the top as at the bottom.
    double y = (height() - lineHeight * lines.size()) / 2;
    const QColor color = m_highlighted && m_highlightedTextColor.isValid() ? m_highlightedTextColor : m_textColor;
    for (const QString &line : lines) {
        const QRectF box(0, y, width(), lineHeight);
        // The shadow goes first so that the text lies over it. An invalid colour, the default,
        // means no shadow.
        if (m_shadowColor.isValid()) {
            painter.setPen(m_shadowColor);
            painter.drawText(box.translated(m_shadowOffset), int(horizontal | Qt::AlignVCenter), line);
        }
        painter.setPen(color);
        painter.drawText(box, int(horizontal | Qt::AlignVCenter), line);
        y += lineHeight;
    }
}
