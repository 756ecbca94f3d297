#pragma once

// Knows the product: the layer check must refuse it.
#include "Classes/Common/ServerApi.h"
