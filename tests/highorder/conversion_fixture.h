// Common ground of the conversion tests: a context whose messages are
// recorded, the fixture meshes read from the test data, and the sessions a
// test opens, deleted with the context when it ends.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "highorder/session.h"
#include "quorvane/mesh.h"
#include "support/message_log.h"

namespace hotest {

inline const std::string kHighorderDataDir = QUORVANE_TEST_DATA_DIR "/highorder/";

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class conversion_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        context = quorvane_context_new();
        ASSERT_NE(context, nullptr);
        log.install(context);
    }
    void TearDown() override {
        for (quorvane_highorder_session* s : sessions) quorvane_highorder_session_delete(s);
        quorvane_context_delete(context);
    }

    quorvane_mesh* read(const std::string& name) {
        quorvane_mesh* m =
            quorvane_mesh_new_read_mesh(context, (kHighorderDataDir + name).c_str());
        EXPECT_NE(m, nullptr) << name;
        return m;
    }

    quorvane_context* context = nullptr;
    qtest::message_log log;
    std::vector<quorvane_highorder_session*> sessions;
};

}  // namespace hotest
