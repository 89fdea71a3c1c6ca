// Entry of every page: opens the native bridge and mounts the app.
import { render } from 'preact';
import '../bridge';
import { App } from './App';

render(<App />, document.getElementById('app')!);
