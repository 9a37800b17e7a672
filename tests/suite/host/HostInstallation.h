#pragma once
// Every host test program runs against a demo installation of its own, laid out in its scratch
// folder before the first test: the host creates the real work-center manager from it.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/win/System.h"
#include "suite/data/DemoInstall.h"

class THostInstallation : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string folder = std::string(GetTempPath()) + "installation";
        std::filesystem::remove_all(folder);
        ASSERT_EQ(LayOutDemo({folder, std::string(KR_BINARY_DIR) + "/bin", false}), "");
        setenv("KRV_REGISTRY", DemoRegistryFile(folder).c_str(), 1);
    }
};
inline const auto* const HostInstallation = ::testing::AddGlobalTestEnvironment(new THostInstallation);
