#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The shapes the screens speak in: points (1 point = 1 device-independent pixel), colours,
// fonts, orientations and the small enumerations of the view classes.

enum class UIInterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

inline bool UIInterfaceOrientationIsLandscape(UIInterfaceOrientation o)
{
    return o == UIInterfaceOrientation::LandscapeLeft || o == UIInterfaceOrientation::LandscapeRight;
}

inline bool UIInterfaceOrientationIsPortrait(UIInterfaceOrientation o)
{
    return o == UIInterfaceOrientation::Portrait || o == UIInterfaceOrientation::PortraitUpsideDown;
}

// Masks of supported orientations: bit (1 << orientation). 30 is all four.
namespace UIInterfaceOrientationMask {
constexpr unsigned Portrait = 1u << 1;
constexpr unsigned PortraitUpsideDown = 1u << 2;
constexpr unsigned LandscapeRight = 1u << 3;
constexpr unsigned LandscapeLeft = 1u << 4;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned All = 30;
constexpr unsigned AllButUpsideDown = All & ~PortraitUpsideDown;
} // namespace UIInterfaceOrientationMask

inline bool orientationInMask(UIInterfaceOrientation o, unsigned mask)
{
    return (mask & (1u << static_cast<unsigned>(o))) != 0;
}

enum UIViewAutoresizingFlag : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};
using UIViewAutoresizing = unsigned;

enum class UIViewContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

enum class NSTextAlignment { Left, Center, Right };

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

enum UIControlEvent : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingChanged = 1 << 17,
};

struct UIEdgeInsets
{
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets &) const = default;
};

// Index paths name a row of a table: (section, row).
struct NSIndexPath
{
    int section = 0;
    int row = 0;
    static NSIndexPath indexPathForRow(int row, int section) { return {section, row}; }
    bool operator==(const NSIndexPath &) const = default;
    bool operator<(const NSIndexPath &o) const
    {
        return section != o.section ? section < o.section : row < o.row;
    }
};

// Colours given in 0..255 components, as the screens write them (alpha 0..1).
inline QColor UIColorRGB(int r, int g, int b, double alpha = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(alpha);
    return c;
}

// Fonts in points. Pixel sizes keep text metrics in the same units as frames.
class UIFont
{
public:
    static QFont systemFontOfSize(double size);
    static QFont boldSystemFontOfSize(double size);
    static QFont fontWithName(const QString &name, double size);
    // The size a text takes in the font, wrapped at the width when lines != 1 (0 = unlimited).
    static QSizeF sizeOfText(const QString &text, const QFont &font, double width = 0, int lines = 1);
};

enum class UIStatusBarStyle { Default, LightContent };
