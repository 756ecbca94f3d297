#pragma once

// A record holding a widget type: the layer check must refuse it.
#include <QPixmap>
