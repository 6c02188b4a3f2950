// Test fixture: a module built from text, loaded with a recording driver, played tick by tick.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/replay.h"
#include "player/song_position.h"
#include "tests/player/module_builder.h"

class PlayerTest : public ::testing::Test {
protected:
    RecordingDriver driver;
    std::unique_ptr<ModuleImageBuffer> image;

    void load(const ModuleBuilder& module)
    {
        image = std::make_unique<ModuleImageBuffer>(module.build());
        ASSERT_EQ(pt_load(image->data(), image->size), 1);
        driver.clear();
    }

    // Runs one tick and returns the calls it made on channel's voice (those after its select_voice).
    std::vector<std::string> tick_on(int channel)
    {
        const std::vector<std::string> calls = driver.tick();
        std::vector<std::string> mine;
        int current = -1;
        for (const std::string& call : calls) {
            if (call.rfind("sel ", 0) == 0) {
                current = std::stoi(call.substr(4));
            } else if (current == channel) {
                mine.push_back(call);
            }
        }
        return mine;
    }

    // Runs ticks and returns, for each, the calls on channel's voice joined into one line ("per 428, vol
    // 64").
    std::vector<std::string> ticks_on(int channel, int ticks)
    {
        std::vector<std::string> lines;
        for (int t = 0; t < ticks; ++t) {
            std::string line;
            for (const std::string& call : tick_on(channel)) {
                line += (line.empty() ? "" : ", ") + call;
            }
            lines.push_back(line);
        }
        return lines;
    }

    // Runs ticks and returns order x 100 + row of every row that starts, with the tick it starts on.
    std::vector<std::pair<int, int>> row_starts(int ticks)
    {
        std::vector<std::pair<int, int>> starts;
        for (int t = 0; t < ticks; ++t) {
            const std::uint32_t before = pt_status().rows_started;
            pt_tick();
            const ReplayStatus status = pt_status();
            if (status.rows_started != before) {
                starts.emplace_back(t, status.play_order * 100 + status.play_row);
            }
        }
        return starts;
    }

    // The positions of the rows that start over ticks, without their ticks.
    std::vector<int> positions(int ticks)
    {
        std::vector<int> out;
        for (const auto& start : row_starts(ticks)) out.push_back(start.second);
        return out;
    }
};
