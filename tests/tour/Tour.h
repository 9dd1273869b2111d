#pragma once

// A walk over the launched application as a user makes it: it finds what to press in the
// window's widget tree (by text, image or type), presses it with the mouse, the wheel or keys,
// waits until the screen shows the result, and at each stop runs the screen checks on the whole
// window, saves the composed screen and reads the log lines the step wrote.
#include "ScreenChecks.h"

#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class UIView;
class UIWindow;

struct Combination
{
    QString form;        // phone, tablet
    QString language;    // en, zh-Hans
    QString orientation; // portrait, landscape
    QString name() const { return form + QLatin1Char('-') + (language == QLatin1String("en") ? "en" : "zh") + QLatin1Char('-') + orientation; }
};

class Tour
{
public:
    explicit Tour(const Combination &combination);
    ~Tour();

    void setWindow(UIWindow *window) { m_window = window; }
    // The widgets meant to cut a long text with an ellipsis.
    void setMayElide(std::function<bool(const QWidget *)> mayElide) { m_mayElide = std::move(mayElide); }
    UIWindow *window() const { return m_window; }

    // Finding what a user sees: the topmost visible widget that matches.
    QWidget *find(const std::function<bool(QWidget *)> &matches) const;
    UIView *withText(const QString &text) const;
    UIView *withLocalizedText(const char *key) const;
    UIView *buttonWithImage(const QString &imageName) const;
    template<typename T>
    T *topmost() const
    {
        return static_cast<T *>(find([](QWidget *w) { return qobject_cast<T *>(w) != nullptr; }));
    }
    template<typename T>
    QList<T *> allShown() const
    {
        QList<T *> found;
        for (QWidget *w : ScreenChecks::paintingOrder(reinterpret_cast<QWidget *>(m_window)))
            if (auto *t = qobject_cast<T *>(w); t && isShown(w))
                found << t;
        return found;
    }
    bool isShown(QWidget *widget) const;
    // Whether a tap on the widget reaches it (and not a screen still sliding away over it).
    bool reachable(QWidget *widget) const;
    // Whether a video picture shows on the screen (in the X server's image).
    bool showsPicture() const;

    // Input.
    void tap(QWidget *widget);
    // A press and release at `point`, in the widget's coordinates.
    void tapAt(QWidget *widget, const QPoint &point);
    // Wheel notches over the middle of what shows of the widget (positive: down the content).
    void wheel(QWidget *widget, int steps);
    void typeInto(QWidget *widget, const QString &text);
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Waits for a state, with a generous deadline; false (and a finding "never came") when it
    // did not.
    bool waitFor(const QString &what, const std::function<bool()> &state, int timeoutMs = 20000);
    // Waits until the screen shows what the widgets paint, then checks the window. The log
    // lines that match `expectedLog` are expected of this step.
    void stop(const QString &screen, const QStringList &expectedLog = {}, bool scrolled = false);
    // The window made small and given its size again: the stop is checked, and every widget
    // shown before and after stands where it stood, as large as it was (a view that measured
    // itself for the small size measures itself again).
    void smallAndBack(const QString &screen, const QSize &small);
    // The end of the run: prints the stops checked.
    void finish();

    QStringList stops() const { return m_stops; }
    QStringList logLines() const;

private:
    struct Placed
    {
        QPointer<QWidget> widget;
        QRect place; // in the window
    };
    // The shown widgets and their places, those in a list's rows aside (a list hands its rows'
    // widgets round as it lays them out again).
    QList<Placed> layout() const;
    bool resizeWindow(const QSize &size);
    // Every finding fails the run.
    void report(const QString &stop, const ScreenChecks::Finding &finding);
    QStringList takeErrorLines(const QStringList &expected);

    Combination m_combination;
    UIWindow *m_window = nullptr;
    std::function<bool(const QWidget *)> m_mayElide;
    QStringList m_stops;
    mutable QMutex m_logLock;
    QStringList m_log;
    int m_logRead = 0;
};
