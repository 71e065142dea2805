//! A minimal client of the DORVEK window's loopback JSON-RPC endpoint: the
//! window that started the command, found from the environment the editor
//! sets, and one stateless `tools/call` to it.

use serde_json::{json, Value};
use std::error::Error;
use std::io::{BufRead, BufReader, Read, Write};
use std::net::{SocketAddr, TcpStream};
use std::time::Duration;

// For the connection and for each read and write on it.
const TIMEOUT: Duration = Duration::from_secs(10);
// A reply larger than this is cut off and fails to parse.
const REPLY_LIMIT: u64 = 16 * 1024 * 1024;

pub struct Editor {
    address: SocketAddr,
    instance: String,
}

impl Editor {
    /// The window named by `DORVEK_MCP_URL` ("http://<address>:<port>/mcp",
    /// a numeric loopback address) and `DORVEK_MCP_INSTANCE`.
    pub fn from_environment() -> Result<Editor, Box<dyn Error>> {
        let url = std::env::var("DORVEK_MCP_URL")?;
        let authority = url
            .strip_prefix("http://")
            .and_then(|rest| rest.strip_suffix("/mcp"))
            .ok_or("Expected the DORVEK editor's HTTP /mcp endpoint")?;
        // Host names are not resolved: only the window's own address will do.
        let address: SocketAddr = authority.parse()?;
        let loopback = match address {
            SocketAddr::V4(v4) => v4.ip().octets()[0] == 127,
            SocketAddr::V6(v6) => v6.ip().is_loopback(),
        };
        if !loopback || address.port() == 0 {
            return Err("Expected a loopback address for the running DORVEK window".into());
        }
        let instance = std::env::var("DORVEK_MCP_INSTANCE")?;
        let instance_ok = !instance.is_empty()
            && instance.bytes().all(|b| b.is_ascii_alphanumeric() || b == b'-');
        if !instance_ok {
            return Err("Invalid DORVEK window instance".into());
        }
        Ok(Editor { address, instance })
    }

    /// One tool call; the tool's `structuredContent`, or why there is none.
    pub fn call_tool(&self, name: &str, arguments: Value) -> Result<Value, Box<dyn Error>> {
        let request = json!({
            "jsonrpc": "2.0",
            "id": 1,
            "method": "tools/call",
            "params": { "name": name, "arguments": arguments },
        });
        let body = request.to_string();
        let mut stream = TcpStream::connect_timeout(&self.address, TIMEOUT)?;
        stream.set_read_timeout(Some(TIMEOUT))?;
        stream.set_write_timeout(Some(TIMEOUT))?;
        let head = format!(
            "POST /mcp HTTP/1.1\r\n\
             Host: {}\r\n\
             X-DORVEK-Instance: {}\r\n\
             Content-Type: application/json\r\n\
             Accept: application/json, text/event-stream\r\n\
             Content-Length: {}\r\n\
             Connection: close\r\n\r\n",
            self.address,
            self.instance,
            body.len()
        );
        stream.write_all(head.as_bytes())?;
        stream.write_all(body.as_bytes())?;

        let mut reader = BufReader::new(stream);
        let mut status = String::new();
        reader.read_line(&mut status)?;
        if status.split_whitespace().nth(1) != Some("200") {
            return Err(format!("DORVEK HTTP error: {}", status.trim_end()).into());
        }
        // The window closes the connection after its reply, so the body runs
        // to the end of the stream and the headers need no reading.
        loop {
            let mut line = String::new();
            if reader.read_line(&mut line)? == 0 {
                return Err("Incomplete DORVEK response".into());
            }
            if line == "\r\n" {
                break;
            }
        }
        let reply: Value = serde_json::from_reader(reader.take(REPLY_LIMIT))?;
        if let Some(error) = reply.get("error") {
            return Err(error["message"].as_str().unwrap_or("JSON-RPC error").into());
        }
        let result = &reply["result"];
        if result["isError"] == Value::Bool(true) {
            let text = result["content"][0]["text"].as_str();
            return Err(text.unwrap_or("MCP tool failed").into());
        }
        match result.get("structuredContent") {
            Some(content) => Ok(content.clone()),
            None => Err("Missing structuredContent".into()),
        }
    }
}
