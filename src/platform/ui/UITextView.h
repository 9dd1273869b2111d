#pragma once

#include "UIView.h"

class QTextEdit;

// Multi-line text, editable or not, scrolling or not.
class UITextView : public UIView
{
    Q_OBJECT
public:
    explicit UITextView(const QRectF &frame = QRectF());

    QString text() const;
    void setText(const QString &text);
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    void setScrollEnabled(bool enabled);
    void setBackgroundColor(const QColor &color);
    bool resignFirstResponder();

    // As wide as asked (its own width when not) and as high as its text laid out at that width,
    // exactly as the view lays it out: a text given that height shows whole without scrolling.
    QSizeF sizeThatFits(const QSizeF &size) const override;
    void layoutSubviews() override;

private:
    // The scroll bar shows only while the text, laid out at the view's whole width, is taller
    // than the view: once shown it narrows the text, which then wraps into more lines and would
    // keep it after the view grew back to a height that holds them all.
    void showScrollBarOnlyWhenNeeded();

    QTextEdit *m_edit;
    bool m_editable = true;
    bool m_scrollEnabled = true;
};
