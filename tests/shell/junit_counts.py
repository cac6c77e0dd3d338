"""Reads a JUnit report as CI servers do (junitparser): prints each result that is not a pass
as "case | kind | message" and each suite's counts, and fails when a suite's counts disagree
with its elements."""
import sys

from junitparser import Error, Failure, JUnitXml, Skipped

KINDS = {Failure: "failures", Error: "errors", Skipped: "skipped"}

for suite in JUnitXml.fromfile(sys.argv[1]):
    counted = dict(failures=0, errors=0, skipped=0, tests=0)
    for case in suite:
        counted["tests"] += 1
        for result in case.result:
            kind = KINDS[type(result)]
            counted[kind] += 1
            print(case.name, "|", kind, "|", result.message)
    stated = dict(failures=suite.failures, errors=suite.errors, skipped=suite.skipped,
                  tests=suite.tests)
    if counted != stated:
        sys.exit(f"{suite.name}: the elements count {counted}, the report says {stated}")
    print("suite", suite.name, suite.tests, suite.failures, suite.errors, suite.skipped)
