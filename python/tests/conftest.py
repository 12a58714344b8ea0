"""Where the tests find the build: TARROW_BUILD (default: build/ of this checkout)."""

import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("TARROW_BUILD", os.path.join(ROOT, "build"))

if "TARROW_INSTALLED" not in os.environ:
    # Test the package of this checkout, not one installed elsewhere.
    sys.path.insert(0, os.path.join(ROOT, "python"))
    os.environ.setdefault("TARROW_PLUGIN", os.path.join(BUILD, "libtarrow.so"))


@pytest.fixture(scope="session")
def refdata():
    return os.path.join(BUILD, "refdata")


@pytest.fixture(scope="session")
def tool():
    return os.path.join(BUILD, "tarrow")


@pytest.fixture(scope="session")
def examples():
    return os.path.join(ROOT, "examples")


@pytest.fixture(scope="session")
def grouper(refdata):
    import tarrow
    return tarrow.Grouper(refdata)
