// com_environment.h - the program's entry initialises COM on its thread, and the glyph atlas (WIC)
// needs it: a test executable that draws includes this header once to do the same for its tests.
#pragma once

#include <objbase.h>

#include <gtest/gtest.h>

class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

inline ::testing::Environment* const g_comEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);
