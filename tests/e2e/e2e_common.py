"""Shared by the end-to-end scripts: the sample schedule's record writer."""
import importlib.util


def load_writer(path):
    """The module of scripts/sample-schedule.py, for its record()."""
    found = importlib.util.spec_from_file_location("sample_schedule", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module
