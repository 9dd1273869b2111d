#pragma once

#include "UIScrollView.h"

#include <functional>

class UIActivityIndicatorView;
class UILabel;

// Pull-to-refresh on a table: dragging the content down past the threshold and letting go
// runs the handler and shows the spinner above the rows until stopRefreshing().
class PullToRefreshControl : public UIView, private UIScrollViewDelegate
{
    Q_OBJECT
public:
    static constexpr double kHeight = 60;

    PullToRefreshControl(UIScrollView *scrollView, std::function<void()> handler);
    ~PullToRefreshControl() override;

    bool isRefreshing() const { return m_refreshing; }
    // Starts a refresh as a pull would: spinner shown, handler run.
    void triggerRefresh();
    void stopRefreshing();

private:
    void scrollViewDidEndDragging(UIScrollView *scrollView, bool willDecelerate) override;
    void scrollViewDidScroll(UIScrollView *scrollView) override;

    UIScrollView *m_scrollView;
    std::function<void()> m_handler;
    UIActivityIndicatorView *m_spinner;
    UILabel *m_label;
    bool m_refreshing = false;
};
