/*
 * Creates a SQLite database in a temporary folder of its own, lets a test insert rows, and removes
 * the folder at the end. The constructor makes the folder, opens the file and runs the schema, in
 * that order, and the other methods work on that one open connection. A test can close it and open
 * it again on the same path. The checks are gtest assertions inside void methods, so a failed
 * ASSERT leaves only the helper, and the test itself runs on.
 */
#pragma once

// A notification store file for tests: the two tables the reader uses, filled
// row by row through a read-write connection of the test's own.

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

class NotificationStoreFile {
public:
    static constexpr const char* kSchema =
        "CREATE TABLE app (app_id INTEGER PRIMARY KEY, identifier TEXT);"
        "CREATE TABLE record (rec_id INTEGER PRIMARY KEY, app_id INTEGER, data BLOB, delivered_date REAL);";

    // A fresh folder under the test temp dir with the store "db" in it.
    explicit NotificationStoreFile(const char* schema = kSchema)
    {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer; each instance gets
        // a folder of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-store-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        m_path = m_folder + "/db";
        open();
        exec(schema);
    }
    ~NotificationStoreFile()
    {
        close();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    NotificationStoreFile(const NotificationStoreFile&) = delete;
    NotificationStoreFile& operator=(const NotificationStoreFile&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] const std::string& folder() const { return m_folder; }
    [[nodiscard]] sqlite3* connection() const { return m_db; }

    void exec(const std::string& sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

    void addApp(std::int64_t appId, const std::optional<std::string>& identifier)
    {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, "INSERT INTO app (app_id, identifier) VALUES (?, ?)", -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(s, 1, appId);
        // Without an identifier the parameter stays unbound, which SQLite stores as NULL.
        if (identifier)
            sqlite3_bind_text(s, 2, identifier->data(), static_cast<int>(identifier->size()), SQLITE_TRANSIENT);
        // An id used twice fails here. EXPECT rather than ASSERT lets the finalize below still
        // run.
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }

    void addRecord(std::int64_t rec, std::int64_t appId, const std::string& data, std::optional<double> delivered)
    {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, "INSERT INTO record (rec_id, app_id, data, delivered_date) VALUES (?, ?, ?, ?)",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(s, 1, rec);
        sqlite3_bind_int64(s, 2, appId);
        // An empty string is stored as a blob of length zero, not as NULL.
        sqlite3_bind_blob(s, 3, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
        if (delivered)
            sqlite3_bind_double(s, 4, *delivered);
        else
            sqlite3_bind_null(s, 4);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    }

    void open() { ASSERT_EQ(sqlite3_open(m_path.c_str(), &m_db), SQLITE_OK); }
    void close()
    {
        sqlite3_close(m_db);
        // Makes a second close harmless, such as the destructor's after a test has closed the
        // store itself.
        m_db = nullptr;
    }

private:
    std::string m_folder;
    std::string m_path;
    sqlite3* m_db = nullptr;
};
