#pragma once

#include "platform/sdl/ScriptCommand.h"

#include <cstdint>
#include <vector>

namespace kite {

/// Random inputs for a robustness run (`--headless --monkey N --seed S`): N inputs, each a key, a tap, a
/// swipe or a touch sequence (a touch that begins, moves and, mostly, ends; now and then a step out of
/// order), with short random pauses between them. The keys are the remote's except Home, which would end
/// the application, plus now and then any other code. Points fall anywhere on either stage and a little
/// beyond its edges. The same count and seed give the same inputs on every machine (an own generator, no
/// library distribution). The host plays them as a script that ends with quit.
///
///     auto commands = Monkey::commands(1000, 42);
class Monkey {
public:
    /// Most inputs of one run: ten million, some days of application time.
    static constexpr std::uint64_t MAX_INPUTS = 10'000'000;
    /// Points are drawn from this rectangle, in stage units: both stages (up to 2048 × 1536) and a margin.
    static constexpr double MIN_X = -40, MAX_X = 2088, MIN_Y = -40, MAX_Y = 1576;
    /// Longest pause between two inputs, and the longest one that comes now and then to let loads finish.
    static constexpr double MAX_PAUSE_MS = 150, MAX_LONG_PAUSE_MS = 2000;

    /// The commands of a run: the inputs with their pauses, then quit. Each command's `line` is the number
    /// of its input (from 1) and its `text` the input as a script line would give it.
    static std::vector<ScriptCommand> commands(std::uint64_t inputs, std::uint64_t seed);
};

} // namespace kite
