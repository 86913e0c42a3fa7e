#pragma once
// Read by the test model_check_refusals, never compiled: each include below must be refused.
#include <QPainter>
#include <QtWidgets/QWidget>
#include <qcolor.h>
#include "workbench/ozo_view.h"
