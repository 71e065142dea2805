"""Checks the texts the editor window drew in the language sweep.

Usage: drawn_language.py ROWS_DIR WORK_DIR

WORK_DIR holds sweep_<project>_<lang>_<frame>.txt files, one drawn text a
line (what DORVEK_DRAWN_TEXT records). Fails when an English or German
window drew a Cyrillic letter, when the Russian window drew a label of the
English translation tables (unless the German window of the same project
drew it too: then it is the document's own text, such as a level's name),
or when a window lacks its own language's browser heading, status line,
palette title or ribbon tabs. The status line is looked for only in the
language a project's editor started in (WORK_DIR/started.txt, a "project
language" line each; without it, in every window): a language chosen later
in the picker drops the line written in the one left.
"""
import glob
import os
import re
import sys

rows_dir, work = sys.argv[1], sys.argv[2]


def read_rows(folder):
    """(Russian key, {language: text}) of every row file in the folder."""
    rows = []
    for path in sorted(glob.glob(os.path.join(folder, '*.tr'))):
        key = None
        texts = {}
        for line in open(path, encoding='utf-8'):
            line = line.rstrip('\n')
            if line.startswith('"') and line.endswith('"'):
                if key is not None:
                    rows.append((key, texts))
                key, texts = line[1:-1], {}
            else:
                m = re.match(r'^  ([a-z]{2}) "(.*)"$', line)
                if m and key is not None:
                    texts[m.group(1)] = m.group(2)
        if key is not None:
            rows.append((key, texts))
    return rows


def cyrillic(text):
    return any(0x400 <= ord(c) <= 0x52F for c in text)


rows = read_rows(rows_dir)
russian_keys = {key for key, _ in rows}
exact, patterns = set(), []
for key, texts in rows:
    en, de = texts.get('en'), texts.get('de')
    # A label English and German write alike ("MCP", "DXF", "2D") or one the
    # Russian text already is, says nothing of the window's language.
    if not en or en == key or en == de or en in russian_keys:
        continue
    if len(re.findall(r'[A-Za-z]', re.sub(r'\{\d+\}', '', en))) < 3:
        continue
    if re.search(r'\{\d+\}', en):
        literal = re.split(r'\{\d+\}', en)
        if sum(len(part.strip()) for part in literal) >= 6:
            patterns.append(re.compile('^' + '.+'.join(re.escape(p) for p in literal) + '$'))
    else:
        exact.add(en)

expected = {
    'en': ['Views (all)', 'Properties'],
    'de': ['Ansichten (alle)', 'Eigenschaften'],
    'ru': ['Виды (все)', 'Свойства'],
}
# Parts of the ribbon's tab row (whose tabs read as one run of glyphs).
within = {
    'en': ['Insert', 'Annotate', 'Manage'],
    'de': ['Einfügen', 'Beschriften', 'Verwalten'],
    'ru': ['Вставить', 'Аннотации', 'Управление'],
}
# A part of the status line that says the project was opened.
opened = {'en': 'Opened “', 'de': 'geöffnet:', 'ru': 'Открыто «'}
started = set()
started_path = os.path.join(work, 'started.txt')
if os.path.exists(started_path):
    started = {tuple(line.split()) for line in open(started_path, encoding='utf-8') if line.strip()}

frames = {}
for path in sorted(glob.glob(os.path.join(work, 'sweep_*_*_*.txt'))):
    name = os.path.basename(path)[len('sweep_'):-len('.txt')]
    project, lang, frame = name.rsplit('_', 2)
    frames.setdefault(project, {}).setdefault(lang, {})[frame] = [
        l.rstrip('\n') for l in open(path, encoding='utf-8')]

failed = False
if not frames:
    print('the sweep recorded no window')
    failed = True
for project, by_lang in sorted(frames.items()):
    german = {t for lines in by_lang.get('de', {}).values() for t in lines}
    for lang, by_frame in sorted(by_lang.items()):
        # The window's own texts, in whichever frame they showed (the status
        # line says the project is open a moment after it shows it).
        every = [t for lines in by_frame.values() for t in lines]
        for want in expected[lang]:
            if want not in every:
                print(f'{project} {lang}: "{want}" is not drawn')
                failed = True
        parts = within[lang] + ([opened[lang]] if not started or (project, lang) in started else [])
        for part in parts:
            if not any(part in text for text in every):
                print(f'{project} {lang}: no text holds "{part}"')
                failed = True
        for frame, drawn in sorted(by_frame.items()):
            where = f'{project} {lang} {frame}'
            if not drawn:
                print(f'{where}: the window drew no text')
                failed = True
                continue
            print(f'{where}: {len(drawn)} texts drawn')
            if lang in ('en', 'de'):
                for text in drawn:
                    if cyrillic(text):
                        print(f'{where}: Russian text drawn: "{text}"')
                        failed = True
            else:
                for text in drawn:
                    if text in german:
                        continue
                    if text in exact or any(p.match(text) for p in patterns):
                        print(f'{where}: English label drawn: "{text}"')
                        failed = True
            if frame == 'selected' and not any(re.match(r'^.+ \(\d+\)$', t) for t in drawn):
                print(f'{where}: the palette names no selection')
                failed = True
sys.exit(1 if failed else 0)
