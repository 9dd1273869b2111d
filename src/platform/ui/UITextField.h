/*
 * Declares a text field that reports to a delegate, and gives the delegate's methods default
 * bodies so that an implementer overrides just those it needs.
 */
#pragma once

#include "UIControl.h"

class QLineEdit;
class UITextField;

class UITextFieldDelegate
{
public:
    virtual ~UITextFieldDelegate() = default;
    // The field ignores the answer.
    virtual bool textFieldShouldReturn(UITextField *) { return true; }
    virtual void textFieldDidBeginEditing(UITextField *) {}
    virtual void textFieldDidEndEditing(UITextField *) {}
};

// A one-line text entry over Qt's line edit.
class UITextField : public UIControl
{
    Q_OBJECT
public:
    enum class ReturnKey { Default, Done, Search, Go };
    enum class BorderStyle { None, Line, RoundedRect };

    explicit UITextField(const QRectF &frame = QRectF());

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    void setFont(const QFont &font);
    void setTextColor(const QColor &color);
    void setTextAlignment(NSTextAlignment alignment);
    void setBorderStyle(BorderStyle style);
    ReturnKey returnKeyType() const { return m_returnKey; }
    // The value is only stored and read back; it does not change how the line edit behaves.
    void setReturnKeyType(ReturnKey key) { m_returnKey = key; }
    void setSecureTextEntry(bool secure);
    // The delegate is not owned and is called through a plain pointer, so it must outlive the
    // field or be cleared with null first.
    void setDelegate(UITextFieldDelegate *delegate) { m_delegate = delegate; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Gives direct access to the inner widget, which stays owned by the field as its Qt child.
    QLineEdit *lineEdit() const { return m_edit; }

    void layoutSubviews() override;

private:
    QLineEdit *m_edit;
    ReturnKey m_returnKey = ReturnKey::Default;
    UITextFieldDelegate *m_delegate = nullptr;
};
