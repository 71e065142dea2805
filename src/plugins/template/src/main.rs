//! dorvek-selection: the example command of a DORVEK plug-in. The editor
//! starts it for the command "summarize"; it asks the window that started it
//! for the current selection and prints one line: how many elements are
//! selected and the ids of the first 20. The result goes to standard output
//! with exit code 0, a failure to standard error with exit code 1.

mod editor;

use editor::Editor;
use serde_json::{json, Value};
use std::error::Error;
use std::process::ExitCode;

const PREVIEW_IDS: usize = 20;

fn main() -> ExitCode {
    // Only this command is served; anything else is refused before a
    // connection is made.
    let command = std::env::var("DORVEK_COMMAND_ID").unwrap_or_default();
    let result = if command == "summarize" {
        summarize_selection()
    } else {
        Err("Запустите команду «Сводка выделения» из вкладки «Плагины» DORVEK.".into())
    };
    match result {
        Ok(text) => {
            println!("{}", text);
            ExitCode::SUCCESS
        }
        Err(error) => {
            eprintln!("{}", error);
            ExitCode::from(1)
        }
    }
}

fn summarize_selection() -> Result<String, Box<dyn Error>> {
    let editor = Editor::from_environment()?;
    let content = editor.call_tool("dorvek_get_selection", json!({}))?;
    let ids = content["ids"].as_array().ok_or("Missing selection IDs")?;
    if ids.is_empty() {
        return Ok("Выделите элементы в модели и запустите команду ещё раз.".to_string());
    }
    let preview: Vec<String> = ids.iter().take(PREVIEW_IDS).map(Value::to_string).collect();
    let tail = if ids.len() > preview.len() { ", …" } else { "" };
    Ok(format!("Выбрано элементов: {}. ID: {}{}", ids.len(), preview.join(", "), tail))
}
