#pragma once

#include "MainQueue.h"
#include "UIKitTypes.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QMouseEvent;
class UIView;
class UIGestureRecognizer;

class UIGestureRecognizerDelegate
{
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer *) { return true; }
};

// Gestures read from the mouse (and the wheel for pinching) of the view they are attached to
// and its subviews. Touches and clicks that a control takes are not seen, as on the device.
class UIGestureRecognizer : public QObject
{
    Q_OBJECT
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };
    using Action = std::function<void(UIGestureRecognizer *)>;

    explicit UIGestureRecognizer(Action action = {});
    ~UIGestureRecognizer() override;

    void addTarget(Action action) { m_actions.push_back(std::move(action)); }
    State state() const { return m_state; }
    UIView *view() const;
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setDelegate(UIGestureRecognizerDelegate *delegate) { m_delegate = delegate; }
    QPointF locationInView(const UIView *view) const;

    void attach(UIView *view);
    void detach();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual bool handleMouse(QMouseEvent *) { return false; }
    virtual bool handleWheel(QEvent *) { return false; }
    void fire(State state);
    bool shouldBegin();
    QPointF m_location; // in the attached view

private:
    std::vector<Action> m_actions;
    QPointer<UIView> m_view;
    State m_state = State::Possible;
    bool m_enabled = true;
    UIGestureRecognizerDelegate *m_delegate = nullptr;
};

// One or more taps. With requireGestureRecognizerToFail(double tap), a single tap waits
// until a second tap can no longer come.
class UITapGestureRecognizer : public UIGestureRecognizer
{
    Q_OBJECT
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UITapGestureRecognizer() override;
    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = qMax(1, taps); }
    void requireGestureRecognizerToFail(UITapGestureRecognizer *other);

    static constexpr double kMultiTapInterval = 0.35;

protected:
    bool handleMouse(QMouseEvent *event) override;

private:
    void cancelPending();
    int m_tapsRequired = 1;
    int m_tapCount = 0;
    double m_lastTapTime = -1e9;
    QPointF m_pressPoint;
    bool m_pressed = false;
    QPointer<UITapGestureRecognizer> m_mustFail;
    QList<QPointer<UITapGestureRecognizer>> m_dependents;
    MainQueue::TaskId m_pending = 0;
};

// Ctrl + wheel (or a trackpad pinch) scales; the gesture ends after a short quiet spell.
class UIPinchGestureRecognizer : public UIGestureRecognizer
{
    Q_OBJECT
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

protected:
    bool handleWheel(QEvent *event) override;

private:
    double m_scale = 1.0;
    MainQueue::TaskId m_endTask = 0;
};

// Dragging with the button down.
class UIPanGestureRecognizer : public UIGestureRecognizer
{
    Q_OBJECT
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    QPointF translationInView(const UIView *view) const;
    void setTranslation(const QPointF &translation, const UIView *view);
    QPointF velocityInView(const UIView *view) const;

protected:
    bool handleMouse(QMouseEvent *event) override;

private:
    QPointF m_start;
    QPointF m_velocity;
    double m_lastTime = 0;
    QPointF m_lastPoint;
    bool m_pressed = false;
    bool m_active = false;
};

class UISwipeGestureRecognizer : public UIGestureRecognizer
{
    Q_OBJECT
public:
    enum Direction { Right = 1, Left = 2, Up = 4, Down = 8 };
    using UIGestureRecognizer::UIGestureRecognizer;
    void setDirection(unsigned direction) { m_direction = direction; }
    unsigned direction() const { return m_direction; }

protected:
    bool handleMouse(QMouseEvent *event) override;

private:
    unsigned m_direction = Right;
    QPointF m_start;
    bool m_pressed = false;
};
