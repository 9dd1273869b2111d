#pragma once

// The store class lives with its two siblings: they share one implementation.
#include "ChannelStore.h"
