#include "core/model/HUDWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

HUDWidget progress(std::optional<double> value, WidgetKind kind = WidgetKind::progress)
{
    return HUDWidget{.id = "p", .kind = kind, .value = value};
}

TEST(HUDWidgetTest, FractionAndDone)
{
    struct Case {
        std::optional<double> value;
        std::optional<double> fraction;
        bool done;
    };
    const Case kCases[] = {
        {1, 1, true},
        {1.5, 0.015, false}, // above 1: a percent
        {100, 1, true},
        {250, 1, true},
        {0.5, 0.5, false},
        {0, 0, false},
        {-0.2, 0, false},
        {std::numeric_limits<double>::quiet_NaN(), 0, false},
        {std::nullopt, std::nullopt, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value ? std::to_string(*c.value) : "absent");
        HUDWidget widget = progress(c.value);
        ASSERT_EQ(widget.fraction().has_value(), c.fraction.has_value());
        if (c.fraction) {
            EXPECT_DOUBLE_EQ(*widget.fraction(), *c.fraction);
        }
        EXPECT_EQ(widget.isDone(), c.done);
    }
}

TEST(HUDWidgetTest, OnlyProgressAndTransferCanBeDone)
{
    EXPECT_TRUE(progress(100, WidgetKind::transfer).isDone());
    EXPECT_FALSE(progress(1, WidgetKind::status).isDone());
    EXPECT_FALSE(progress(1, WidgetKind::timer).isDone());
}

TEST(HUDWidgetTest, TimerRemaining)
{
    HUDWidget timer{.id = "t", .kind = WidgetKind::timer};
    EXPECT_EQ(timer.remaining(1000), std::nullopt);
    timer.endsAt = 1060;
    EXPECT_EQ(timer.remaining(1000), 60.0);
    EXPECT_EQ(timer.remaining(1100), 0.0);
    // A timer ignores an eta.
    timer.eta = 5;
    EXPECT_EQ(timer.remaining(1000), 60.0);
}

TEST(HUDWidgetTest, EtaCountsDownFromThePost)
{
    HUDWidget widget{.id = "e", .kind = WidgetKind::status, .eta = 30, .updatedAt = 500};
    EXPECT_EQ(widget.remaining(500), 30.0);
    EXPECT_EQ(widget.remaining(510), 20.0);
    EXPECT_EQ(widget.remaining(530), 0.0);
    EXPECT_EQ(widget.remaining(600), 0.0);
}

TEST(HUDWidgetTest, DoneProgressHasNoTimeLeftEvenWithEta)
{
    HUDWidget widget{.id = "d", .kind = WidgetKind::progress, .value = 1, .eta = 30};
    EXPECT_EQ(widget.remaining(0), std::nullopt);
}

TEST(HUDWidgetTest, EstimatesFromTheRateOfProgress)
{
    const double t = 1000;
    HUDWidget widget{.id = "r", .kind = WidgetKind::progress, .value = 0.4, .updatedAt = t + 10,
                     .startedAt = t, .startValue = 0.2};
    EXPECT_NEAR(*widget.remaining(t + 10), 30, 1e-9);
    EXPECT_NEAR(*widget.remaining(t + 15), 25, 1e-9);
    EXPECT_EQ(widget.remaining(t + 100), 0.0);

    HUDWidget tooSoon = widget;
    tooSoon.updatedAt = t + 1;
    EXPECT_EQ(tooSoon.remaining(t + 1), std::nullopt);

    HUDWidget tooLittle = widget;
    tooLittle.value = 0.21;
    EXPECT_EQ(tooLittle.remaining(t + 10), std::nullopt);

    HUDWidget wentDown = widget;
    wentDown.value = 0.1;
    EXPECT_EQ(wentDown.remaining(t + 10), std::nullopt);

    // Percents on both ends: 20 % to 40 % is the same rate.
    HUDWidget percents = widget;
    percents.value = 40;
    percents.startValue = 20;
    EXPECT_NEAR(*percents.remaining(t + 10), 30, 1e-9);

    HUDWidget noStart = widget;
    noStart.startedAt.reset();
    EXPECT_EQ(noStart.remaining(t + 10), std::nullopt);
}

TEST(HUDWidgetTest, MergeKeepsWhatTheRepostLeavesOut)
{
    const HUDWidget old{.id = "m", .kind = WidgetKind::transfer, .app = "org.example", .title = "Copy",
                        .detail = "3 files", .symbol = "doc", .tone = Tone::warning, .value = 0.2, .eta = 40,
                        .endsAt = 99, .duration = 12, .from = Endpoint{"This Mac", "laptop"},
                        .to = Endpoint{"Stick", std::nullopt}, .compact = true, .ttl = 60, .updatedAt = 10,
                        .startedAt = 5, .startValue = 0.1, .expiresAt = 70};
    const HUDWidget repost{.id = "m", .kind = WidgetKind::progress, .value = 0.5, .updatedAt = 20, .expiresAt = 80};

    HUDWidget kept = repost.merged(old);
    HUDWidget expected = old;
    expected.kind = WidgetKind::progress;
    expected.value = 0.5;
    expected.eta.reset();
    expected.duration.reset();
    expected.updatedAt = 20;
    expected.expiresAt = 80;
    EXPECT_EQ(kept, expected);
}

TEST(HUDWidgetTest, MergeTakesWhatTheRepostCarries)
{
    const HUDWidget old{.id = "m", .kind = WidgetKind::timer, .title = "Old", .duration = 5, .startedAt = 1};
    const HUDWidget repost{.id = "m", .kind = WidgetKind::timer, .title = "New", .eta = 3, .duration = 9,
                           .compact = false, .startedAt = 2, .startValue = 0.5};
    HUDWidget kept = repost.merged(old);
    EXPECT_EQ(kept.title, "New");
    EXPECT_EQ(kept.eta, 3.0);
    EXPECT_EQ(kept.duration, std::nullopt);
    EXPECT_EQ(kept.compact, false);
    EXPECT_EQ(kept.startedAt, 1.0);
    EXPECT_EQ(kept.startValue, std::nullopt);
}

TEST(HUDWidgetTest, EqualityIncludesRunTimeFields)
{
    HUDWidget a{.id = "a", .kind = WidgetKind::status};
    HUDWidget b = a;
    EXPECT_EQ(a, b);
    b.updatedAt = 1;
    EXPECT_NE(a, b);
    b = a;
    b.title = "";
    EXPECT_NE(a, b); // empty is not absent
}

TEST(HUDWidgetTest, DecodesMinimalObject)
{
    Decoded<HUDWidget> widget = HUDWidget::fromJson(json::parse(R"({"id":"a","kind":"status"})"));
    ASSERT_TRUE(widget) << widget.error().message;
    EXPECT_EQ(*widget, (HUDWidget{.id = "a", .kind = WidgetKind::status}));
    EXPECT_EQ(widget->updatedAt, 0.0);
}

TEST(HUDWidgetTest, DecodesEveryField)
{
    const char* text = R"({"id":"x","kind":"transfer","app":"a","title":"t","detail":"d","symbol":"s",
        "tone":"success","value":50,"eta":1.5,"endsAt":1700000000.25,"duration":3,
        "from":{"name":"This Mac","symbol":"laptop","extra":1},"to":{"name":"Stick","symbol":null},
        "compact":true,"ttl":9,"op":"post","updatedAt":55,"startedAt":3,"expiresAt":4,"Title":"ignored"})";
    Decoded<HUDWidget> widget = HUDWidget::fromJson(json::parse(text));
    ASSERT_TRUE(widget) << widget.error().message;
    const HUDWidget expected{.id = "x", .kind = WidgetKind::transfer, .app = "a", .title = "t", .detail = "d",
                             .symbol = "s", .tone = Tone::success, .value = 50, .eta = 1.5,
                             .endsAt = 1700000000.25, .duration = 3, .from = Endpoint{"This Mac", "laptop"},
                             .to = Endpoint{"Stick", std::nullopt}, .compact = true, .ttl = 9};
    EXPECT_EQ(*widget, expected);
}

TEST(HUDWidgetTest, NullMeansAbsentForOptionalKeys)
{
    Decoded<HUDWidget> widget = HUDWidget::fromJson(
        json::parse(R"({"id":"a","kind":"status","tone":null,"value":null,"from":null,"compact":null})"));
    ASSERT_TRUE(widget) << widget.error().message;
    EXPECT_EQ(*widget, (HUDWidget{.id = "a", .kind = WidgetKind::status}));
}

TEST(HUDWidgetTest, DecodingFailures)
{
    struct Case {
        const char* text;
        const char* description; // exact, or nullptr for "some failure"
    };
    const Case kCases[] = {
        {R"({})", R"(missing "id")"},
        {R"({"kind":"status"})", R"(missing "id")"},
        {R"({"id":"a"})", R"(missing "kind")"},
        {R"({"id":"a","kind":"status","from":{"symbol":"x"}})", R"(missing "name")"},
        {R"({"id":null,"kind":"status"})", nullptr},
        {R"({"id":"a","kind":null})", nullptr},
        {R"({"id":7,"kind":"status"})", nullptr},
        {R"({"id":"a","kind":"Status"})", nullptr},
        {R"({"id":"a","kind":"status","tone":"Info"})", nullptr},
        {R"({"id":"a","kind":"status","value":"0.5"})", nullptr},
        {R"({"id":"a","kind":"status","endsAt":true})", nullptr},
        {R"({"id":"a","kind":"status","compact":1})", nullptr},
        {R"({"id":"a","kind":"status","title":["t"]})", nullptr},
        {R"({"id":"a","kind":"status","to":"Stick"})", nullptr},
        {R"({"id":"a","kind":"status","to":{"name":5}})", nullptr},
        {R"([1])", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Decoded<HUDWidget> widget = HUDWidget::fromJson(json::parse(c.text));
        ASSERT_FALSE(widget);
        if (c.description) {
            EXPECT_EQ(widget.error().message, c.description);
        }
        EXPECT_FALSE(widget.error().message.empty());
        EXPECT_EQ(widget.error().message.find('\n'), std::string::npos);
    }
}

TEST(HUDWidgetTest, EncodesOnlyPresentFields)
{
    EXPECT_EQ(HUDWidget({.id = "a", .kind = WidgetKind::status}).toJson()->dump(), R"({"id":"a","kind":"status"})");

    const HUDWidget full{.id = "x", .kind = WidgetKind::transfer, .app = "a", .title = "t", .detail = "d",
                         .symbol = "s", .tone = Tone::error, .value = 0.25, .eta = 2, .endsAt = 1700000000.5,
                         .duration = 3, .from = Endpoint{"Mac", std::nullopt}, .to = Endpoint{"Stick", "usb"},
                         .compact = false, .ttl = 9, .updatedAt = 77, .startedAt = 1};
    EXPECT_EQ(full.toJson()->dump(),
              R"({"app":"a","compact":false,"detail":"d","duration":3,"endsAt":1700000000.5,"eta":2,)"
              R"("from":{"name":"Mac"},"id":"x","kind":"transfer","symbol":"s","title":"t",)"
              R"("to":{"name":"Stick","symbol":"usb"},"tone":"error","ttl":9,"value":0.25})");

    Decoded<HUDWidget> back = HUDWidget::fromJson(*full.toJson());
    ASSERT_TRUE(back);
    HUDWidget wireOnly = full;
    wireOnly.updatedAt = 0;
    wireOnly.startedAt.reset();
    EXPECT_EQ(*back, wireOnly);
}

TEST(HUDWidgetTest, NonFiniteNumbersCannotBeEncoded)
{
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(HUDWidget({.id = "a", .kind = WidgetKind::status, .value = bad}).toJson(), std::nullopt);
        EXPECT_EQ(HUDWidget({.id = "a", .kind = WidgetKind::status, .ttl = -bad}).toJson(), std::nullopt);
    }
}

TEST(HUDWidgetTest, NumbersReadBackExactly)
{
    for (double v : {0.1, 1.0 / 3, 1e-300, 1.7976931348623157e308, -0.0, 9007199254740993.0, 1700000000.123456}) {
        SCOPED_TRACE(v);
        HUDWidget widget{.id = "n", .kind = WidgetKind::progress, .value = v};
        Decoded<HUDWidget> back = HUDWidget::fromJson(json::parse(widget.toJson()->dump()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->value, v);
    }
}

} // namespace
