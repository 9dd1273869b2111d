/*
 * Declares a control whose looks are kept in one map per kind of value, keyed by the control
 * state. The setters default to the normal state, which the getters fall back on.
 */
#pragma once

#include "UIControl.h"
#include "UIImage.h"

#include <QMap>

class UILabel;

// A button with an image, a background image, a title and a title colour per state; a state
// without its own value shows the normal one.
class UIButton : public UIControl
{
    Q_OBJECT
public:
    // The type picks only the starting font size and normal title colour: 17 and blue for System,
    // 15 and white for Custom.
    enum class Type { Custom, System };
    explicit UIButton(const QRectF &frame = QRectF(), Type type = Type::Custom);
    // The button has no parent yet; the caller owns it until it is put into a view.
    static UIButton *buttonWithType(Type type) { return new UIButton(QRectF(), type); }

    void setImage(const UIImage &image, unsigned state = UIControlStateNormal);
    UIImage imageForState(unsigned state) const;
    void setBackgroundImage(const UIImage &image, unsigned state = UIControlStateNormal);
    UIImage backgroundImageForState(unsigned state) const;
    void setTitle(const QString &title, unsigned state = UIControlStateNormal);
    QString titleForState(unsigned state) const;
    QString currentTitle() const { return titleForState(state()); }
    void setTitleColor(const QColor &color, unsigned state = UIControlStateNormal);
    QColor titleColorForState(unsigned state) const;
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont &font) { m_titleFont = font; update(); }

    bool showsTouchWhenHighlighted() const { return m_showsTouch; }
    // Requests no repaint, since the flag matters only while the button is highlighted.
    void setShowsTouchWhenHighlighted(bool shows) { m_showsTouch = shows; }
    void setContentMode(UIViewContentMode mode) { m_contentMode = mode; update(); }

    // Measures the normal state's image and title, whatever the current state.
    QSizeF sizeThatFits(const QSizeF &size) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Defined in the source file, so it can be instantiated only there.
    template<typename T>
    static T forState(const QMap<unsigned, T> &values, unsigned state);

    Type m_type;
    QMap<unsigned, UIImage> m_images;
    QMap<unsigned, UIImage> m_backgroundImages;
    QMap<unsigned, QString> m_titles;
    QMap<unsigned, QColor> m_titleColors;
    QFont m_titleFont;
    bool m_showsTouch = false;
    UIViewContentMode m_contentMode = UIViewContentMode::Center;
};
