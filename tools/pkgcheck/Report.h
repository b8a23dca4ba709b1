#pragma once

#include <iostream>
#include <string>

namespace pkgcheck {

/// Collects the failures of a package check: each is printed at once, and the count decides the exit code.
///
///     Report report;
///     report.fail("card.xml", "no byte-order mark");
///     return report.failures() ? 1 : 0;
class Report {
public:
    void fail(const std::string& where, const std::string& what) {
        std::cout << "FAIL " << where << ": " << what << '\n';
        ++_failures;
    }
    /// Fails with `what` unless `ok`; returns `ok`, so that checks can stop early.
    bool expect(bool ok, const std::string& where, const std::string& what) {
        if (!ok) fail(where, what);
        return ok;
    }
    int failures() const { return _failures; }

private:
    int _failures = 0;
};

} // namespace pkgcheck
