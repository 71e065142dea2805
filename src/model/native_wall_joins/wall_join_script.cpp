/*
 * Keeps a Python program as one string constant and hands it out; no C++ here runs it. Inside,
 * restore first only reads: the manifest becomes wall and pair lists, where a row [0, 1, 1, null]
 * says that end 1 of the first wall meets the second wall away from its ends. Only joins that
 * differ from the manifest are queued, and with none queued it returns before any transaction.
 * Otherwise it records neighbouring ends, joined elements and warnings, disallows and re-allows
 * the queued ends around a Regenerate, commits, and compares against that record before
 * Assimilate. A refusal on the way rolls back and becomes OUT's error.
 */
#include "src/model/native_wall_joins/wall_join_script.hpp"

namespace dorvek {
namespace {

// The script as Dynamo runs it; its Russian texts are the refusals the
// user reads in the node's output.
constexpr std::string_view kScript =
    R"py(# DOR.VEK: restores the wall joins listed in the manifest (IN[0]) in the
# project open in Autodesk Revit 2023, the very copy DOR.VEK saved. Every
# check runs before anything changes; any failure leaves the project as it
# was and is reported in OUT.
import json
import math
import ntpath

import clr

clr.AddReference("RevitAPI")
clr.AddReference("RevitServices")
from Autodesk.Revit.DB import (ElementId, FilteredElementCollector, JoinGeometryUtils, Line,
                               Transaction, TransactionGroup, TransactionStatus, Wall, WallKind,
                               WallUtils, XYZ)
from RevitServices.Persistence import DocumentManager

TOL_FT = 1e-5


class Refusal(Exception):
    pass


def refuse(text, wall_id=None):
    raise Refusal(text.format(wall_id) if wall_id is not None else text)


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def is_number(value):
    return (is_int(value) or isinstance(value, float)) and math.isfinite(value)


def distance_to_segment(point, start, end):
    dx, dy, dz = end.X - start.X, end.Y - start.Y, end.Z - start.Z
    length2 = dx * dx + dy * dy + dz * dz
    t = 0.0
    if length2 > 0:
        t = ((point.X - start.X) * dx + (point.Y - start.Y) * dy + (point.Z - start.Z) * dz) / length2
        t = min(max(t, 0.0), 1.0)
    return point.DistanceTo(XYZ(start.X + t * dx, start.Y + t * dy, start.Z + t * dz))


def id_of(element):
    return element.Id.IntegerValue


def elements_at(wall, end):
    return sorted(e.Id.IntegerValue for e in wall.Location.get_ElementsAtJoin(end))


def check_document(doc, manifest):
    if doc is None or doc.IsFamilyDocument or doc.IsLinked or doc.IsReadOnly:
        refuse("Откройте редактируемый проект Revit.")
    if str(manifest.get("revit_year")) != "2023" or str(doc.Application.VersionNumber) != "2023":
        refuse("Граф рассчитан на Revit 2023.")
    name = ntpath.basename(doc.PathName or "")
    if not name or name.casefold() != str(manifest.get("file", "")).casefold():
        refuse("Имя открытого проекта отличается от имени в графе.")


def read_walls(doc, manifest):
    entries = manifest.get("walls")
    if not isinstance(entries, list) or not entries:
        refuse("Список стен пуст.")
    walls, seen = [], set()
    for entry in entries:
        wall_id = entry.get("id") if isinstance(entry, dict) else None
        if not is_int(wall_id) or wall_id <= 0 or wall_id in seen:
            refuse("Некорректный или повторный ID стены.")
        seen.add(wall_id)
        wall = doc.GetElement(ElementId(wall_id))
        if not isinstance(wall, Wall) or wall.WallType.Kind != WallKind.Basic:
            refuse("Ожидалась базовая стена #{}.", wall_id)
        if wall.GroupId != ElementId.InvalidElementId or wall.Pinned:
            refuse("Стена #{} входит в группу или закреплена.", wall_id)
        curve = getattr(wall.Location, "Curve", None)
        if not isinstance(curve, Line) or not curve.IsBound or abs(curve.Direction.Z) > 1e-8:
            refuse("Для стены #{} нужна прямая горизонтальная ось.", wall_id)
        axis = entry.get("axis_ft")
        if not isinstance(axis, list) or len(axis) != 2:
            refuse("Ожидались два конца оси.")
        for point in axis:
            if not isinstance(point, list) or len(point) != 3 or not all(map(is_number, point)):
                refuse("Некорректные координаты стены #{}.", wall_id)
        for end in (0, 1):
            if curve.GetEndPoint(end).DistanceTo(XYZ(*axis[end])) > TOL_FT:
                refuse("Ось стены #{} изменилась после подготовки графа.", wall_id)
        walls.append((wall, curve))
    return walls


def meeting_point(first, second):
    (a, ca), (b, cb) = first, second
    a0, b0 = ca.GetEndPoint(0), cb.GetEndPoint(0)
    if a.LevelId != b.LevelId or abs(a0.Z - b0.Z) > TOL_FT:
        refuse("Стены находятся на разных отметках.")
    d, e = ca.Direction, cb.Direction
    cross = d.X * e.Y - d.Y * e.X
    if abs(cross) <= 1e-7:
        refuse("Для параллельных стен нужна отдельная проверка.")
    fx, fy = b0.X - a0.X, b0.Y - a0.Y
    t = (fx * e.Y - fy * e.X) / cross
    point = XYZ(a0.X + t * d.X, a0.Y + t * d.Y, a0.Z)
    for curve in (ca, cb):
        if distance_to_segment(point, curve.GetEndPoint(0), curve.GetEndPoint(1)) > TOL_FT:
            refuse("Оси отрезков больше не пересекаются.")
    return point


def read_pairs(doc, manifest, walls, all_walls):
    rows = manifest.get("pairs")
    pairs, seen = [], set()
    for row in rows if isinstance(rows, list) else []:
        if (not isinstance(row, list) or len(row) != 4 or not is_int(row[0]) or not is_int(row[1])
                or not 0 <= row[0] < len(walls) or not 0 <= row[1] < len(walls)):
            refuse("Некорректные индексы стен.")
        key = frozenset((row[0], row[1]))
        if row[0] == row[1] or key in seen:
            refuse("Повторная пара стен.")
        seen.add(key)
        first, second = walls[row[0]], walls[row[1]]
        point = meeting_point(first, second)
        both = sorted((id_of(first[0]), id_of(second[0])))
        ends = []
        for (wall, curve), end in ((first, row[2]), (second, row[3])):
            if end is not None and not (is_int(end) and end in (0, 1)):
                refuse("Некорректный индекс торца.")
            near = [k for k in (0, 1) if curve.GetEndPoint(k).DistanceTo(point) <= TOL_FT]
            if near != ([] if end is None else [end]):
                refuse("Тип узла или номер торца отличается от сохранённой модели.")
            if end is not None:
                if not WallUtils.IsWallJoinAllowedAtEnd(wall, end):
                    refuse("Для стены #{} на этом торце запрещено соединение.", id_of(wall))
                if any(i not in both for i in elements_at(wall, end)):
                    refuse("Торец уже связан с другой стеной.")
                ends.append((wall, end))
        for other in all_walls:
            if other.Id in (first[0].Id, second[0].Id) or other.LevelId != first[0].LevelId:
                continue
            curve = getattr(other.Location, "Curve", None)
            if curve is not None and curve.Distance(point) <= TOL_FT:
                refuse("У узла есть третья стена #{}.", id_of(other))
        pairs.append((first[0], second[0], ends, both))
    return pairs


def warnings_of(doc):
    return sorted((str(w.GetFailureDefinitionId().Guid),
                   tuple(sorted(i.IntegerValue for i in w.GetFailingElements())))
                  for w in doc.GetWarnings())


def restore(doc, manifest):
    check_document(doc, manifest)
    walls = read_walls(doc, manifest)
    all_walls = list(FilteredElementCollector(doc).OfClass(Wall).WhereElementIsNotElementType())
    pairs = read_pairs(doc, manifest, walls, all_walls)
    if not pairs:
        refuse("Список соединений пуст.")
    repair_ends, repair_crossings = set(), []
    for a, b, ends, both in pairs:
        for wall, end in ends:
            if sorted(elements_at(wall, end)) != both:
                repair_ends.add((id_of(wall), end))
        if not ends and not JoinGeometryUtils.AreElementsJoined(doc, a, b):
            repair_crossings.append((a, b))
    if not repair_ends and not repair_crossings:
        return {"ok": True, "repaired_ends": [], "repaired_crossings": []}

    by_id = {id_of(wall): wall for wall, _ in walls}
    named = {(id_of(wall), end) for _, _, ends, _ in pairs for wall, end in ends}
    neighbours = {(i, end): (WallUtils.IsWallJoinAllowedAtEnd(w, end), elements_at(w, end))
                  for i, w in by_id.items() for end in (0, 1) if (i, end) not in named}
    joined = {i: {e.IntegerValue for e in JoinGeometryUtils.GetJoinedElements(doc, w)}
              for i, w in by_id.items()}
    partners = {i: set() for i in by_id}
    for a, b, _, _ in pairs:
        partners[id_of(a)].add(id_of(b))
        partners[id_of(b)].add(id_of(a))
    for i, wall in by_id.items():
        if wall.FindInserts(True, True, True, True).Count > 0:
            refuse("В стене #{} размещён проём или зависимый экземпляр.", i)
    warnings = warnings_of(doc)

    group = TransactionGroup(doc, "DOR.VEK · Соединить выбранные стены")
    change = None
    try:
        if group.Start() != TransactionStatus.Started:
            refuse("Не удалось начать группу транзакций.")
        change = Transaction(doc, "Пересчитать заданные узлы")
        if change.Start() != TransactionStatus.Started:
            refuse("Не удалось начать изменение модели.")
        ends = sorted(repair_ends)
        for i, end in ends:
            WallUtils.DisallowWallJoinAtEnd(by_id[i], end)
        doc.Regenerate()
        for i, end in ends:
            WallUtils.AllowWallJoinAtEnd(by_id[i], end)
        for a, b in repair_crossings:
            if not JoinGeometryUtils.AreElementsJoined(doc, a, b):
                JoinGeometryUtils.JoinGeometry(doc, a, b)
        if change.Commit() != TransactionStatus.Committed:
            refuse("Revit отклонил изменение стен.")

        read_walls(doc, manifest)
        for a, b, pair_ends, both in pairs:
            for wall, end in pair_ends:
                if sorted(elements_at(wall, end)) != both:
                    refuse("Состав узла после пересчёта отличается.")
            if not pair_ends and not JoinGeometryUtils.AreElementsJoined(doc, a, b):
                refuse("Пересечение осталось несоединённым.")
        for (i, end), before in neighbours.items():
            wall = by_id[i]
            if (WallUtils.IsWallJoinAllowedAtEnd(wall, end), elements_at(wall, end)) != before:
                refuse("Изменилось соседнее соединение стены #{}.", i)
        for i, wall in by_id.items():
            now = {e.IntegerValue for e in JoinGeometryUtils.GetJoinedElements(doc, wall)}
            if not joined[i] <= now or not (now - joined[i]) <= partners[i]:
                refuse("Изменилось сопряжение с посторонним элементом у стены #{}.", i)
        left = list(warnings)
        for warning in warnings_of(doc):
            if warning not in left:
                refuse("После пересчёта возникло новое предупреждение Revit.")
            left.remove(warning)
        if group.Assimilate() != TransactionStatus.Committed:
            refuse("Не удалось подтвердить группу транзакций.")
    except Exception:
        if change is not None and change.HasStarted() and not change.HasEnded():
            change.RollBack()
        if group.HasStarted() and not group.HasEnded():
            group.RollBack()
        raise
    return {"ok": True,
            "repaired_ends": [[i, end] for i, end in sorted(repair_ends)],
            "repaired_crossings": [[id_of(a), id_of(b)] for a, b in repair_crossings]}


try:
    OUT = restore(DocumentManager.Instance.CurrentDBDocument, json.loads(IN[0]))
except Exception as error:
    OUT = {"ok": False, "error": str(error)}
)py";

}  // namespace

// The view points into a string literal, which has static storage, so it stays valid for the whole
// run and the caller neither frees nor copies it. The text starts directly at the script's first #
// line, with no blank line before it, and ends with a newline. Because the literal is raw, quotes,
// braces and backslashes in the script reach Python unchanged, but a closing parenthesis followed
// by py and a double quote would end it early. Python's indentation is part of the data too, so
// reindenting the literal like the C++ around it would break the script.
std::string_view wall_join_script_text() { return kScript; }

}  // namespace dorvek
