#pragma once
// Read by the test model_check_refusals, never compiled: the configuration must pass this one.
#include <QCoreApplication>
#include "project/run_host.h"
