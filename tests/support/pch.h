// Precompiled for the test programs (they reuse it from test_support).
#pragma once
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <QtTest>
#include <QCoroTask>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
