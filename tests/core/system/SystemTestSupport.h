/*
 * Turns commands into text in three layers: a list is written one command per line, a command is
 * written by its kind, and a post hands its widget on to the field-by-field form. The comparison
 * at the end uses plain equality and builds those texts on a mismatch, so they explain a failure
 * but do not decide it.
 */
#pragma once

// Helpers for the system rules' tests: readable texts of commands, so a failed
// comparison shows which card differs and in which field.

#include "core/model/Command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace SystemTestSupport {

inline std::string describe(const HUDWidget& w)
{
    std::ostringstream out;
    // Seventeen significant digits tell any two different doubles apart, so values that differ in
    // the last bit do not print alike; 0.1 comes out as 0.10000000000000001.
    out.precision(17);
    out << "{id=" << w.id << " kind=" << rawValue(w.kind);
    // An absent field prints nothing, while a present but empty one prints as key="", so the two
    // can be told apart in a failure.
    auto text = [&](const char* key, const std::optional<std::string>& v) {
        if (v)
            out << ' ' << key << "=\"" << *v << '"';
    };
    auto number = [&](const char* key, const std::optional<double>& v) {
        if (v)
            out << ' ' << key << '=' << *v;
    };
    auto endpoint = [&](const char* key, const std::optional<Endpoint>& v) {
        if (v)
            out << ' ' << key << "=(" << v->name << ", " << v->symbol.value_or("-") << ')';
    };
    text("app", w.app);
    text("title", w.title);
    text("detail", w.detail);
    text("symbol", w.symbol);
    if (w.tone)
        out << " tone=" << rawValue(*w.tone);
    number("value", w.value);
    number("eta", w.eta);
    number("endsAt", w.endsAt);
    number("duration", w.duration);
    endpoint("from", w.from);
    endpoint("to", w.to);
    if (w.compact)
        out << " compact=" << (*w.compact ? "true" : "false");
    number("ttl", w.ttl);
    out << '}';
    return out.str();
}

inline std::string describe(const Command& c)
{
    if (const auto* p = c.as<Command::Post>())
        return "post " + describe(p->widget);
    if (const auto* r = c.as<Command::Remove>())
        return "remove " + r->id;
    // Kinds other than post and remove show just their number; two that differ in an argument
    // alone read the same here, though the comparison still tells them apart.
    return "command #" + std::to_string(static_cast<int>(c.kind()));
}

inline std::string describe(const std::vector<Command>& commands)
{
    std::string out;
    for (const auto& c : commands)
        out += "\n  " + describe(c);
    return out.empty() ? "(none)" : out;
}

// Exact comparison of two command lists, failing with both lists written out.
inline ::testing::AssertionResult sameCommands(const std::vector<Command>& actual,
                                               const std::vector<Command>& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual:" << describe(actual) << "\nexpected:" << describe(expected);
}

} // namespace SystemTestSupport
