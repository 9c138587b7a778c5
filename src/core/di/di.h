#pragma once

// The provider container: include this to declare providers, state holders and to use a container.
#include "core/di/async_value.h"
#include "core/di/provider_container.h"
#include "core/di/providers.h"
