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
    QTextEdit *m_edit;
    bool m_editable = true;
};
