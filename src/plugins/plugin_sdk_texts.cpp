#include "src/plugins/plugin_sdk_texts.hpp"

namespace dorvek {

// The texts are kept as authors read them (indented JSON, Markdown), since a
// new plug-in project receives them as its files.

std::string_view plugin_manifest_schema_text() {
  return R"json({
  "$schema": "https://json-schema.org/draft/2020-12/schema",
  "title": "DORVEK Windows plugin manifest v1",
  "type": "object",
  "required": ["api_version", "id", "name", "version", "commands"],
  "properties": {
    "api_version": { "const": 1 },
    "id": { "$ref": "#/$defs/id" },
    "name": { "type": "string", "minLength": 1 },
    "version": { "type": "string", "minLength": 1 },
    "description": { "type": "string" },
    "commands": {
      "type": "array",
      "minItems": 1,
      "maxItems": 128,
      "items": {
        "type": "object",
        "required": ["id", "title", "executable"],
        "properties": {
          "id": { "$ref": "#/$defs/id" },
          "title": { "type": "string", "minLength": 1 },
          "executable": {
            "type": "string",
            "description": "Path to a Windows EXE inside the package, relative to dorvek.plugin.json. Use forward slashes for nested folders."
          },
          "args": { "type": "array", "items": { "type": "string" } }
        }
      }
    }
  },
  "$defs": {
    "id": {
      "type": "string",
      "minLength": 1,
      "maxLength": 96,
      "pattern": "^[a-z0-9](?:[a-z0-9._-]*[a-z0-9])?$",
      "not": { "pattern": "\\.\\." },
      "description": "Use a stable ID. Windows reserved device names are forbidden. Command IDs must be unique within the package."
    }
  }
}
)json";
}

std::string_view plugin_example_manifest_text() {
  return R"json({
  "api_version": 1,
  "id": "org.example.selection-summary",
  "name": "Сводка выделения",
  "version": "1.0.0",
  "description": "Показывает количество и ID выделенных элементов текущего окна DORVEK.",
  "commands": [
    {
      "id": "summarize",
      "title": "Сводка выделения",
      "executable": "dorvek-selection.exe"
    }
  ]
}
)json";
}

std::string_view plugin_sdk_guide_text() {
  return R"md(# Плагины DORVEK для Windows

Плагин добавляет команду на вкладку «Плагины». Пример «Сводка выделения», который поставляется с редактором, показывает число выделенных элементов и их первые 20 ID.

## Установить готовый плагин

1. Получите у автора папку пакета целиком.
2. На вкладке «Плагины» выберите файл dorvek.plugin.json из этой папки. Пример из установщика лежит в папке установки редактора: PluginSDK\ExamplePlugin\dorvek.plugin.json.
3. Редактор устанавливает пакет для текущего пользователя Windows.

Собранный плагин запускается на компьютере пользователя без инструментов Rust.

## Создать свой плагин на Rust

1. Создайте шаблон на вкладке «Плагины», выбрав пустую папку, или командой dorvek.exe --new-plugin <папка>.
2. Откройте src/main.rs. Функция `summarize_selection` вызывает `dorvek_get_selection` и обрабатывает поле `ids`; замените её своей командой. Задайте пакету свой ID, название и подпись кнопки в dorvek.plugin.json. ID команды должен совпадать с обработчиком в `main`.
3. На компьютере разработчика установите Rust для Windows (цель MSVC) и нужные ему средства сборки Microsoft, затем в папке шаблона выполните в PowerShell:

```powershell
.\build-plugin.ps1
```

   Первая сборка загружает зависимости из Cargo.lock, если их нет в кэше. Скрипт собирает EXE и печатает путь к манифесту в папке package.
4. Установите package\dorvek.plugin.json на вкладке «Плагины», откройте файл RVT, выделите элементы и запустите команду. Другим пользователям передавайте всю папку package. Если меняется имя EXE, измените его вместе в Cargo.toml, в манифесте и в скрипте сборки.

Та же сборка отдельными командами:

```powershell
cargo build --release --locked
if ($LASTEXITCODE -eq 0) {
  New-Item -ItemType Directory -Force package | Out-Null
  Copy-Item dorvek.plugin.json package\
  Copy-Item target\release\dorvek-selection.exe package\
}
```

Обновление: сохраните ID пакета, увеличьте `version` и соберите пакет. Дождитесь, пока команда плагина завершится, скопируйте содержимое новой папки package поверх %LOCALAPPDATA%\dorvek\Plugins\<id> и нажмите «Обновить список» на вкладке «Плагины». Следующее нажатие кнопки запустит новый EXE. Установка не заменяет уже установленный пакет с тем же ID.

## Как команда обращается к модели

Редактор запускает EXE из установленного пакета, передаёт аргументы команды отдельными строками и задаёт переменные окружения:

| Переменная | Значение |
|---|---|
| `DORVEK_COMMAND_ID` | ID выбранной команды из манифеста |
| `DORVEK_MCP_URL` | HTTP-адрес MCP окна, в котором нажата кнопка |
| `DORVEK_MCP_INSTANCE` | идентификатор этого окна для заголовка `X-DORVEK-Instance` |

src/editor.rs отправляет JSON-RPC tools/call по этому адресу; ответ инструмента лежит в result.structuredContent. Проверяйте и ошибку JSON-RPC, и result.isError. Если окно закрыто, завершите команду с ошибкой. При успехе выведите сообщение UTF-8 в stdout и верните 0, при ошибке — причину в stderr и ненулевой код.

tools/list открытого окна публикует доступные операции и схемы их аргументов: например, `dorvek_get_element` читает свойства элемента, а `dorvek_select_elements` меняет выделение. Команда, которая меняет проект, должна явно описывать пользователю своё действие. Плагины работают с правами текущего пользователя Windows. Писать их можно на любом языке, который даёт запускаемый EXE для Windows и умеет вызывать HTTP JSON-RPC.

## Подключить агента

В папке установленного редактора выполните:

```powershell
.\dorvek.exe --plugin-sdk
.\dorvek.exe --new-plugin "$env:USERPROFILE\Documents\my-dorvek-plugin"
```

Через MCP агент может вызвать `dorvek_plugin_sdk` или прочитать `dorvek://plugins/sdk`. Контракт содержит версию API, JSON Schema манифеста, пример манифеста и команды редактора. `dorvek_list_plugins` и dorvek.exe --list-plugins перечисляют установленные плагины. Готовый пакет устанавливается командой dorvek.exe --install-plugin с путём к его dorvek.plugin.json.
)md";
}

}  // namespace dorvek
