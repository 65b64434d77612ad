"""The package as help(), dir() and a type checker see it: the public names,
stubs true to the module, signatures a person writes, a docstring on every
public property, and errors that name the public function."""

import ast
import inspect
import pydoc
import re
from pathlib import Path

import numpy as np
import pytest

import veldran

STUBS = ast.parse((Path(veldran.__file__).parent / "__init__.pyi").read_text())

# Members that are part of a class's interface though they begin with _.
SPECIAL = {"__init__", "__len__", "__getitem__", "__iter__", "__eq__", "__hash__", "_repr_png_",
           "_repr_html_"}


def test_dir_shows_the_public_names_only():
    assert dir(veldran) == sorted(veldran.__all__ + ["__version__"])
    for name in veldran.__all__:
        assert hasattr(veldran, name), name
        assert not name.startswith("_")


def stub_definitions(body):
    """The stubs' names: functions (a list of their overloads), classes and
    the other names assigned."""
    names = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.setdefault(node.name, []).append(node)
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = [node]
        elif isinstance(node, ast.Assign):
            names[node.targets[0].id] = [node]
    return names


TOP = stub_definitions(STUBS.body)


def stub_parameters(function: ast.FunctionDef, method: bool):
    """(name, kind, has a default) of each parameter, as inspect would give them."""
    arguments = function.args
    positional = [*arguments.posonlyargs, *arguments.args]
    defaults = [None] * (len(positional) - len(arguments.defaults)) + list(arguments.defaults)
    listed = []
    for i, (argument, default) in enumerate(zip(positional, defaults)):
        kind = "POSITIONAL_ONLY" if i < len(arguments.posonlyargs) else "POSITIONAL_OR_KEYWORD"
        listed.append((argument.arg, kind, default is not None))
    if arguments.vararg:
        listed.append((arguments.vararg.arg, "VAR_POSITIONAL", False))
    for argument, default in zip(arguments.kwonlyargs, arguments.kw_defaults):
        listed.append((argument.arg, "KEYWORD_ONLY", default is not None))
    if arguments.kwarg:
        listed.append((arguments.kwarg.arg, "VAR_KEYWORD", False))
    return listed[1:] if method else listed


def real_parameters(item, method: bool):
    parameters = list(inspect.signature(item).parameters.values())
    listed = [(p.name, p.kind.name, p.default is not inspect.Parameter.empty) for p in parameters]
    return listed[1:] if method and listed and listed[0][0] in ("self", "cls") else listed


def assert_same_signature(name, overloads, item, method):
    real = real_parameters(item, method)
    if len(overloads) == 1:
        assert stub_parameters(overloads[0], method) == real, name
    else:
        # Overloads narrow the types; their parameters are the function's.
        for overload in overloads:
            assert [p[:2] for p in stub_parameters(overload, method)] == [p[:2] for p in real], \
                name


def is_static(function: ast.FunctionDef) -> bool:
    return any(isinstance(d, ast.Name) and d.id == "staticmethod"
               for d in function.decorator_list)


def is_property(function: ast.FunctionDef) -> bool:
    return any(isinstance(d, ast.Name) and d.id == "property" for d in function.decorator_list)


def stub_members(cls: ast.ClassDef):
    """The members of a class in the stubs, with those of its stub-only bases."""
    members = {}
    for base in cls.bases:
        if isinstance(base, ast.Name) and base.id.startswith("_") and base.id in TOP:
            members.update(stub_members(TOP[base.id][0]))
    members.update(stub_definitions(cls.body))
    return members


def test_the_stubs_hold_every_public_name_and_only_the_modules():
    for name in veldran.__all__:
        assert name in TOP, f"{name} has no stub"
    for name in TOP:
        if name.startswith("_") and name not in ("__version__", "__all__", "__dir__"):
            continue  # a stub-only base
        assert hasattr(veldran, name), f"the stub {name} is not in the module"


@pytest.mark.parametrize("name", [n for n in veldran.__all__ if callable(getattr(veldran, n))
                                  and not inspect.isclass(getattr(veldran, n))])
def test_the_stubs_of_functions_have_the_modules_signatures(name):
    assert_same_signature(name, TOP[name], getattr(veldran, name), method=False)


@pytest.mark.parametrize("name", [n for n in veldran.__all__ if inspect.isclass(getattr(veldran, n))
                                  and not issubclass(getattr(veldran, n), Exception)])
def test_the_stubs_of_classes_have_the_modules_members_and_signatures(name):
    cls = getattr(veldran, name)
    stub = stub_members(TOP[name][0])
    real = {n for n in vars(cls) if not n.startswith("_") or n in SPECIAL}
    assert set(stub) == real, name
    for member, overloads in stub.items():
        value = inspect.getattr_static(cls, member)
        if isinstance(overloads[0], ast.FunctionDef) and is_property(overloads[0]):
            assert isinstance(value, property), f"{name}.{member} is no property"
        elif isinstance(overloads[0], ast.FunctionDef):
            static = is_static(overloads[0])
            assert isinstance(value, staticmethod) == static, f"{name}.{member}"
            assert_same_signature(f"{name}.{member}", overloads, getattr(cls, member),
                                  method=not static)


PUBLIC_CLASSES = [getattr(veldran, n) for n in veldran.__all__
                  if inspect.isclass(getattr(veldran, n))]


@pytest.mark.parametrize("cls", PUBLIC_CLASSES, ids=lambda c: c.__name__)
def test_every_public_property_and_method_has_a_docstring(cls):
    for name, value in vars(cls).items():
        if name.startswith("_") and name not in SPECIAL:
            continue
        doc = getattr(value, "__doc__", None) if not isinstance(value, staticmethod) \
            else value.__func__.__doc__
        assert doc and len(doc.strip()) > 10, f"{cls.__name__}.{name}"


@pytest.mark.parametrize("item", [veldran, veldran.Run, veldran.Runs, veldran.RunValues,
                                  veldran.Settings, veldran.Study],
                         ids=lambda i: getattr(i, "__name__", str(i)))
def test_help_shows_real_signatures(item):
    text = pydoc.render_doc(item, renderer=pydoc.plaintext)
    assert "handle" not in text
    assert "pybind11::" not in text and "veldran._veldran" not in text
    if item is not veldran and item is not veldran.Settings:
        # Classes that only the module makes take no arguments.
        assert "*args" not in text and "**kwargs" not in text, item
    assert "Run(settings" not in text


@pytest.mark.parametrize("cls", [veldran.Run, veldran.Runs, veldran.RunValues],
                         ids=lambda c: c.__name__)
def test_classes_the_module_makes_refuse_to_be_made(cls):
    assert str(inspect.signature(cls)) == "()"
    with pytest.raises(TypeError, match=f"{cls.__name__} cannot be made directly: "):
        cls()


SETTINGS = veldran.Settings()


@pytest.mark.parametrize("call,message", [
    (lambda: veldran.run("VELDRAN.txt", 1), "run(): settings must be a veldran.Settings, not str"),
    (lambda: veldran.run(SETTINGS, 1.5),
     "run(): seed must be an int from 0 to 2**64 - 1, not float"),
    (lambda: veldran.runs({}, [1]), "runs(): settings must be a veldran.Settings, not dict"),
    (lambda: veldran.runs(SETTINGS, [1], threads="2"), "runs(): threads must be an int"),
    (lambda: veldran.runs(SETTINGS, np.ones(2)), "runs(): seeds must be integers"),
    (lambda: veldran.study(None), "study(): settings must be a veldran.Settings, not NoneType"),
    (lambda: veldran.study(SETTINGS, runs="10"), "study(): runs must be an int"),
    (lambda: veldran.study(SETTINGS, sweep={"PskOrder": 4.0}), "study(): the sweep of PskOrder"),
    (lambda: veldran.run(SETTINGS, 1, noise=3), "run(): noise must be a str, not int"),
    (lambda: veldran.runs(SETTINGS, [1], detector=b"ideal"),
     "runs(): detector must be a str, not bytes"),
    (lambda: veldran.study(SETTINGS, noise=["gaussian"]), "study(): noise must be a str, not list"),
    (lambda: veldran.study(SETTINGS, explain=1), "study(): explain must be a bool, not int"),
    (lambda: veldran.study(SETTINGS, explain=True, explain_at="0.01"),
     "study(): explain_at must be a float, not str"),
    (lambda: veldran.merge([None]), "merge(): a part must be the bytes or str"),
    (lambda: veldran.seed_of_run(1.0, 2), "seed_of_run(): seed must be an int"),
    (lambda: veldran.dpsk_symbol_error_rate(4.0, 1), "dpsk_symbol_error_rate(): M must be an int"),
    (lambda: veldran.model_es_n0("9"), "model_es_n0(): noise_level must be an int"),
    (lambda: veldran.model_es_n0_db(None), "model_es_n0_db(): noise_level must be an int"),
])
def test_wrong_types_name_the_public_function(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value).startswith(message)
    assert not re.search(r"(?<!\w)_(run|runs|study|merge)\b", str(raised.value))
