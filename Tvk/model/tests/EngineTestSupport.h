#pragma once
// Shared by the engine tests: the classes the engine documents name
// registered, a sandbox for the folders the effect classes scan, and
// documents written to and read from files of a given extension.

#include "ModelDocumentTestSupport.h"

#include "model/Engine.h"
#include "model/EngineState.h"
#include "model/GraphEngine.h"

#include "effects/Effect.h"
#include "effects/EffectChain.h"

#include "HomeSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace enginetest {

class EngineDocumentTest : public modeltest::ModelDocumentTest
{
protected:
    void SetUp() override
    {
        ModelDocumentTest::SetUp();
        Effect::TheClass();
        EffectChain::TheClass();
        EngineState::TheClass();
        SwingTemplate::TheClass();
        Engine::TheClass();
        GraphEngine::TheClass();
    }

    std::string PathOf(const std::string& name) const { return m_sandbox.Root() + "/" + name; }

    static std::string ReadWholeFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void WriteWholeFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // The document an engine saves under that file name, as text.
    std::string SaveAs(Engine& engine, const std::string& name)
    {
        const std::string path = PathOf(name);
        EXPECT_TRUE(engine.SaveToFile(VString(path.c_str())));
        return ReadWholeFile(path);
    }

    // Writes the text to that file name and loads it into the engine.
    bool LoadAs(Engine& engine, const std::string& name, const std::string& text)
    {
        const std::string path = PathOf(name);
        WriteWholeFile(path, text);
        return engine.LoadFromFile(VString(path.c_str()));
    }

    sandbox::HomeSandbox m_sandbox;
};

} // namespace enginetest
