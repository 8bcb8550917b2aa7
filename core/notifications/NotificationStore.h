#pragma once

#include "core/model/AppNotification.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the notification poll asks of the system's notification store; the
// store reader (NotificationDatabase) is the real one, tests put fakes in its
// place. Times are the store's own: seconds since 2001-01-01 00:00:00 UTC,
// except `now`, which is seconds since 1970 like every date of the system.
// Operations may throw NotificationDatabase::Failure.
class NotificationStore {
public:
    // One record past the watermarks, decoded.
    struct Record {
        std::int64_t rec = 0;
        AppNotification notification;
        friend bool operator==(const Record&, const Record&) = default;
    };

    // Every row with an app identifier, before it is decoded: record number,
    // app identifier, structure text of its data, delivery time.
    using Seen = std::function<void(std::int64_t rec, const std::string& app, const std::string& structure,
                                    std::optional<double> delivered)>;
    // Every row that decodes to nothing: record number, app identifier, structure text.
    using Skipped = std::function<void(std::int64_t rec, const std::string& app, const std::string& structure)>;

    virtual ~NotificationStore() = default;

    // The highest record number, 0 for an empty store.
    virtual std::int64_t newestRecord() = 0;
    // The latest delivery time not later than `upTo`, 0 when there is none.
    virtual double newestDelivery(double upTo) = 0;
    // The records numbered above `after`, and those delivered after
    // `deliveredAfter` (when given) up to `deliveredUpTo`, in delivery order
    // (records without a delivery time first), then by number. A record
    // without a delivery time is dated `now`.
    virtual std::vector<Record> records(std::int64_t after, std::optional<double> deliveredAfter,
                                        double deliveredUpTo, double now, const Seen& seen,
                                        const Skipped& skipped) = 0;
    // One diagnostic line about the store at `now`.
    virtual std::string summary(double now) = 0;
};
