#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QMouseEvent;
class QWidget;
class UIView;

// Reads the mouse over the drawer's centre and its pane wherever it lands: the views inside
// them (a table, a button) take presses for themselves, so a recognizer on the centre's
// container alone would never see a press on its content. It watches the application's
// events and hands the drawer what concerns it:
// - with the pane open, the centre belongs to the drawer: a click there is a tap, a drag
//   moves the centre, and the content sees neither;
// - elsewhere a press goes to the content as usual, and becomes the drawer's only once it turns
//   into a sideways drag the drawer can follow (right over a closed centre, left over the
//   open pane); the content's press is then called off, so it neither acts nor scrolls.
// Main thread only.
class DrawerGestureFilter : public QObject
{
public:
    struct Hooks
    {
        std::function<bool()> isOpen;
        // Which gestures the masks allow now.
        std::function<bool()> mayTapToClose;
        std::function<bool(bool overPane)> mayPan;
        std::function<void()> tapped;
        std::function<void()> panBegan;
        std::function<void(double dx)> panMoved;
        std::function<void()> panEnded;
    };

    DrawerGestureFilter(UIView *centre, UIView *pane, Hooks hooks);
    ~DrawerGestureFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Press { None, Content, Drawer, Panning };
    bool pressed(QWidget *target, QMouseEvent *event);
    bool moved(QMouseEvent *event);
    bool released();
    bool turnsIntoPan(const QPointF &delta) const;
    bool contentIsScrolling() const;
    void callOffContentPress();

    QPointer<UIView> m_centre;
    QPointer<UIView> m_pane;
    Hooks m_hooks;
    Press m_press = Press::None;
    bool m_overPane = false;
    QPointer<QWidget> m_target;
    QPointF m_start;
    quint64 m_pressTime = 0;
    bool m_callingOff = false;
};
