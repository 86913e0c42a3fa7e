#pragma once
// Read by the test model_check_refusals, never compiled: nothing here may be refused.
#include <QString>
#include <QtCore/QObject>
#include <queue>
#include "engine/image.h"
#include "operations/operation.h"
