#pragma once
// Units whose plug-in is the stateful fake (the product's bus description,
// 18 outputs); the plug-ins go after the units that hold them.

#include "FakeUnitFixture.h"
#include "StatefulPlugin.h"

namespace brontel::autest {

class StatefulUnitTest : public FakeUnitTest
{
protected:
    void SetUp() override
    {
        FakeUnitTest::SetUp();
        Install(StatefulSettings());
    }
    void TearDown() override
    {
        CloseHosts();
        StatefulPlugin::Uninstall();
        FakeUnitTest::TearDown();
    }
    static void Install(StatefulSettings settings)
    {
        settings.base.outputs = 18;
        StatefulPlugin::Install(settings);
    }
    static StatefulPlugin& Stateful(size_t index = 0) { return StatefulPlugin::At(index); }
};

} // namespace brontel::autest
