#pragma once
// Read by the test model_check_refusals, never compiled: the configuration must stop on this include.
#include <QCoreApplication>
#include <QGuiApplication>
