#pragma once

#include "MediaEngines.h"
#include "UIWebView.h"

#include <gtest/gtest.h>

// A suite whose web views run on the real web engine, installed once for the suite and taken
// away after it, so no other suite in the process finds it.
template <typename Param>
class RealWebEngineTest : public ::testing::TestWithParam<Param>
{
protected:
    static void SetUpTestSuite()
    {
        prepareMediaProcess();
        installMediaEngines();
    }
    static void TearDownTestSuite() { UIWebView::setEngineFactory({}); }
};
